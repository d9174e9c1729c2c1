#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Ovalith/CBasePtr.h"
#include "app/core/Controllers/ITransferDetails.h"
#include "app/core/OZWeb/CSitePrefs.h"
#include "app/sync/Sync/CSyncSoapProxy.h"

namespace HVServices {
class IProgress;
}
class ISoapProgress;

namespace OZWebSync {

// One web call that the main thread waits for: its two handlers go to the call, Await
// waits for one of them while the progress display stays responsive.
class AwaitSynchronouslyHandler {
 public:
  // progress may be null (no engine): the wait then shows nothing and cannot be cancelled.
  AwaitSynchronouslyHandler(HVServices::IProgress* progress, const wchar_t* status);
  ~AwaitSynchronouslyHandler();
  AwaitSynchronouslyHandler(const AwaitSynchronouslyHandler&) = delete;
  AwaitSynchronouslyHandler& operator=(const AwaitSynchronouslyHandler&) = delete;

  // Returns once the call succeeded; throws its Transfer::error otherwise, and
  // Transfer::errCancelled when the user stopped the wait, whatever the call did then.
  // A call that was never started (empty handle, no handler run) fails with
  // Transfer::errBadValue.
  void Await(const SyncServerPtr& call);

  DoneHandler completionHandler;
  ErrorHandler errorHandler;

 private:
  struct State {
    std::int32_t state = 0;  // 0 waiting, 1 done, 2 failed
    Transfer::error error = Transfer::errNone;
  };
  bool handleEvents();

  std::shared_ptr<State> m_state;
  Ovalith::CBasePtr<ISoapProgress> m_progress;
  std::wstring m_status;
};

}  // namespace OZWebSync

// The online account's calls, made while the main thread waits. The request keys must be
// in the bag; the replies land in the bag or in the containers it points to. Failures
// leave as a thrown Transfer::error unless a function says it catches them. Where a
// function takes no progress, the engine's is used.
namespace Refloom::SyncHelper {

// The id the sync service knows this application by, sent as the query value
// "clientid"; the setting "syncClientId" replaces it for another registration.
std::wstring client_id();
// A new bag in `details` with the service's address (site setting
// "settings.sync.server" with the client id), the chunk size and the expunge limit;
// false when no bag could be made. Without an address every call of the bag fails to
// connect.
bool init_settings(Ovalith::CBasePtr<Transfer::ITransferDetails>& details);
// A numeric site setting; the sync limits default to 1000 when not set.
long get_setting(CSitePrefs::SettingType setting);
// Whether the stored user name and password are both set.
bool is_configured();
// Forgets the bag's sign-in, so the next call signs in again; always true.
bool logout_auth_token(Transfer::ITransferDetails* details);

// Signs in with the stored account (a valid token of the bag is kept).
void authenticate(Transfer::ITransferDetails* details, HVServices::IProgress* progress);
// Signs in anew with these credentials.
void authenticate(Transfer::ITransferDetails* details, HVServices::IProgress* progress,
                  const std::wstring& userName, const std::wstring& password);
void do_authorize(Transfer::ITransferDetails* details, HVServices::IProgress* progress);
// Signs in with the stored account, or asks for one when none is stored.
bool do_authenticate(Transfer::ITransferDetails* details, HVServices::IProgress* progress);
// The sign-in dialog, again after refused credentials; true once an account is stored
// and usable. Errors are shown through the bag's controller.
bool do_sync_activation(bool fromSyncButton, Transfer::ITransferDetails* details,
                        HVServices::IProgress* progress);
// The sign-up dialog; true once the new account signed in.
bool do_activation_signup(bool fromSyncButton, Transfer::ITransferDetails* details,
                          HVServices::IProgress* progress);
// Whether the stored account can be used; offers sign-up when the service asks for it.
bool attempt_account_upgrade(bool fromSyncButton, Transfer::ITransferDetails* details,
                             HVServices::IProgress* progress);
bool attempt_account_upgrade(bool fromSyncButton, Transfer::ITransferDetails* details);

// One call each.
void get_account_info(Transfer::ITransferDetails* details, HVServices::IProgress* progress);
void get_sync_state(Transfer::ITransferDetails* details, HVServices::IProgress* progress);
void get_current_usage(Transfer::ITransferDetails* details, HVServices::IProgress* progress);
void list_shared_libraries(Transfer::ITransferDetails* details, HVServices::IProgress* progress);
void get_references(Transfer::ITransferDetails* details, HVServices::IProgress* progress);
// These sign in with the stored account first.
void get_library_details(Transfer::ITransferDetails* details);
void get_shared_group_details(Transfer::ITransferDetails* details);
void invite_members(Transfer::ITransferDetails* details);
void reinvite_member(Transfer::ITransferDetails* details);
void revoke_member(Transfer::ITransferDetails* details);
void revoke_group_member(Transfer::ITransferDetails* details);
void share_group(Transfer::ITransferDetails* details);
void update_permission(Transfer::ITransferDetails* details);
void update_shared_group_permission(Transfer::ITransferDetails* details);

}  // namespace Refloom::SyncHelper
