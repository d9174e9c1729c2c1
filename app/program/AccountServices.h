#pragma once

#include "app/library/controllers/LibrarySyncServices.h"

namespace Refloom {

// The online account as the library windows reach it: bags made for the sync
// service, and the retraction lookup over the sync client. The blocking account and
// sharing calls are still the stand-in's.
class AccountServices : public LibrarySyncServices {
 public:
  Ovalith::CBasePtr<Transfer::ITransferDetails> init_settings() override;
  void retraction_status_async(Ovalith::CBasePtr<Transfer::ITransferDetails> details,
                               std::function<void()> onDone,
                               std::function<void(std::int32_t)> onError) override;
  void retraction_lookup_async(Ovalith::CBasePtr<Transfer::ITransferDetails> details,
                               std::function<void()> onDone,
                               std::function<void(std::int32_t)> onError) override;
  void cancel_all_calls() override;
};

}  // namespace Refloom
