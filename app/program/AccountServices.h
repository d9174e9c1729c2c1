/*
 * Declares the implementation of LibrarySyncServices that the application installs for its library
 * windows. A caller gets a bag from init_settings, fills it in and passes it to one of the other
 * calls, which report through that bag or through callbacks. The class adds no fields of its own,
 * so one instance can serve every window.
 */
#pragma once

#include "app/library/controllers/LibrarySyncServices.h"

namespace Refloom {

// The online account as the library windows reach it: bags made for the sync
// service, the blocking account and sharing calls, and the retraction lookup over the
// sync client.
class AccountServices : public LibrarySyncServices {
 public:
  Ovalith::CBasePtr<Transfer::ITransferDetails> init_settings() override;
  bool attempt_account_upgrade(bool quiet, Transfer::ITransferDetails* details) override;
  void invite_members(Transfer::ITransferDetails* details) override;
  void share_group(Transfer::ITransferDetails* details) override;
  void get_library_details(Transfer::ITransferDetails* details) override;
  void get_shared_group_details(Transfer::ITransferDetails* details) override;
  void reinvite_member(Transfer::ITransferDetails* details) override;
  void revoke_member(Transfer::ITransferDetails* details) override;
  void revoke_group_member(Transfer::ITransferDetails* details) override;
  void update_permission(Transfer::ITransferDetails* details) override;
  void update_shared_group_permission(Transfer::ITransferDetails* details) override;
  bool do_authenticate(Transfer::ITransferDetails* details,
                       HVServices::IProgress* progress) override;
  // Either callback may be empty. Success is posted to the main queue even when the token is still
  // good, so onSuccess does not run inside this call.
  void authenticate_async(Ovalith::CBasePtr<Transfer::ITransferDetails> details,
                          std::function<void()> onSuccess,
                          std::function<void(std::int32_t)> onError) override;
  void retraction_status_async(Ovalith::CBasePtr<Transfer::ITransferDetails> details,
                               std::function<void()> onDone,
                               std::function<void(std::int32_t)> onError) override;
  // Signs in with the bag before asking, as the status call does, so the caller need not
  // authenticate first. A null bag is reported as errBadValue from the main queue.
  void retraction_lookup_async(Ovalith::CBasePtr<Transfer::ITransferDetails> details,
                               std::function<void()> onDone,
                               std::function<void(std::int32_t)> onError) override;
  void cancel_all_calls() override;
};

}  // namespace Refloom
