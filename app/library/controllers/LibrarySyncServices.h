#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "Ovalith/CBasePtr.h"
#include "app/core/Controllers/ITransferDetails.h"

namespace HVServices {
class IProgress;
}

// What the library controller asks of the online account (sharing, the
// journal-matching hand-off, signing in to open a shared group). The sync
// subsystem installs its client; until then every call fails as a failed
// request and nothing is sent anywhere. Blocking calls throw Transfer::error.
class LibrarySyncServices {
 public:
  virtual ~LibrarySyncServices() = default;

  // The settings bag of one library.
  virtual Ovalith::CBasePtr<Transfer::ITransferDetails> init_settings();
  virtual bool attempt_account_upgrade(bool quiet, Transfer::ITransferDetails* details);

  virtual void invite_members(Transfer::ITransferDetails* details);
  virtual void share_group(Transfer::ITransferDetails* details);
  virtual void get_library_details(Transfer::ITransferDetails* details);
  virtual void get_shared_group_details(Transfer::ITransferDetails* details);
  virtual void reinvite_member(Transfer::ITransferDetails* details);
  virtual void revoke_member(Transfer::ITransferDetails* details);
  virtual void revoke_group_member(Transfer::ITransferDetails* details);
  virtual void update_permission(Transfer::ITransferDetails* details);
  virtual void update_shared_group_permission(Transfer::ITransferDetails* details);

  // Signs in with the user and password of the details, leaving the token there.
  virtual bool do_authenticate(Transfer::ITransferDetails* details,
                               HVServices::IProgress* progress);
  // The same without blocking: exactly one of the two handlers runs later on
  // the main queue, the error handler with a transfer error code.
  virtual void authenticate_async(Ovalith::CBasePtr<Transfer::ITransferDetails> details,
                                  std::function<void()> onSuccess,
                                  std::function<void(std::int32_t)> onError);

  // The retraction notices of the account's service: its status (the mark under
  // Transfer::RetractionWatch::kHighUSN), then lookups of the identifiers whose
  // vectors the details point to (each call takes up to 1000 off their ends and
  // appends the notices found). Each signs in first when the details hold no valid
  // token; exactly one handler runs later on the main queue.
  virtual void retraction_status_async(Ovalith::CBasePtr<Transfer::ITransferDetails> details,
                                       std::function<void()> onDone,
                                       std::function<void(std::int32_t)> onError);
  virtual void retraction_lookup_async(Ovalith::CBasePtr<Transfer::ITransferDetails> details,
                                       std::function<void()> onDone,
                                       std::function<void(std::int32_t)> onError);
  // Cancels every call of the account's service in flight; each ends with error 18.
  virtual void cancel_all_calls();

  // The journal-matching service: sign in, open a request, add the citations
  // of the details; each leaves its results in the details.
  virtual void venuefit_authenticate(Transfer::ITransferDetails* details,
                                     HVServices::IProgress* progress);
  virtual void venuefit_get_request_id(Transfer::ITransferDetails* details,
                                       HVServices::IProgress* progress);
  virtual void venuefit_add_citations(Transfer::ITransferDetails* details,
                                      HVServices::IProgress* progress);

  // The installed services (never null); null restores the stand-in.
  static LibrarySyncServices& Current();
  static void Install(LibrarySyncServices* services);
};
