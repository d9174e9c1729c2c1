/*
 * Makes the asynchronous calls of the sync service look synchronous to the main thread, and builds
 * the account dialogs and sharing functions on top. A function fills the bag with credentials and
 * settings, awaitCall starts the call with the two handlers of an AwaitSynchronouslyHandler, and
 * Await pumps the main queue until one of them has set the shared state. Failures travel as thrown
 * Transfer::error values, which the activation functions partly catch and show through the
 * controller in the bag. The bag also carries the sign-in token from one call to the next, so
 * signing in comes before the calls that need it.
 */
#include "app/sync/Sync/SyncHelper.h"

#include <chrono>
#include <string>
#include <thread>

#include "HVServices/IProgress.h"
#include "Refloom/IUIServicesExtension.h"
#include "app/core/Controllers/BusMessages.h"
#include "app/core/Controllers/CBaseController.h"
#include "app/core/OZWeb/SyncAccount.h"
#include "app/core/Services/EngineServices.h"
#include "app/sync/COZWParams.h"
#include "app/sync/Sync/CSoapProgress.h"
#include "app/sync/Sync/OZWebSync.h"
#include "app/sync/Sync/SyncFaults.h"
#include "formats/transfer/ITransferDetailsImp.h"
#include "foundation/Common/CaughtFailure.h"
#include "foundation/Common/Preferences.h"
#include "pf/Dispatch.h"

namespace OZWebSync {

AwaitSynchronouslyHandler::AwaitSynchronouslyHandler(HVServices::IProgress* progress,
                                                     const wchar_t* status)
    : m_state(std::make_shared<State>()),
      m_progress(progress ? ISoapProgress::CreateInstance(progress) : nullptr),
      m_status(status ? status : L"") {
  // The handlers hold the state, not the handler: a call that outlives a cancelled wait
  // reports into nothing.
  std::shared_ptr<State> state = m_state;
  // The handlers run on the waiting thread, from its own queue or directly while the call is being
  // started, so the state is a plain integer without a lock.
  completionHandler = [state] { state->state = 1; };
  errorHandler = [state](const CSoapException& exception, Transfer::ITransferDetails* details) {
    Transfer::error code = Transfer::errSync;
    try {
      code = TranslateSoapException(exception, details);
    } catch (const Transfer::error& thrown) {
      // Translation throws for a null bag or one that refuses a value. Taking that code as the
      // call's error still moves the state off 0; otherwise Await would wait on.
      code = thrown;
    }
    state->error = code;
    // A fault the service reports as no failure (an invitation whose mail was not sent)
    // leaves the call done.
    state->state = code == Transfer::errNone ? 1 : 2;
  };
}

AwaitSynchronouslyHandler::~AwaitSynchronouslyHandler() = default;

// One turn of the wait: it lets the progress display react, runs what is queued, and returns false
// once the user has asked to stop. The queue is drained even on that last turn, so a result may
// arrive together with the cancel.
bool AwaitSynchronouslyHandler::handleEvents() {
  const bool goOn = !m_progress || m_progress->HandleEvents();
  // The call's handlers come back on the main queue; with nothing to run the wait yields
  // rather than spins.
  if (!pf::dispatch::main().drain()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return goOn;
}

void AwaitSynchronouslyHandler::Await(const SyncServerPtr& call) {
  // A sign-in whose token is still good has already reported; an empty handle otherwise
  // means nothing was started and no handler will ever run.
  if (!call && m_state->state == 0) throw Transfer::errBadValue;
  if (m_progress) m_progress->SetStatusMessage(m_status.c_str());
  // The state is tested before any events are handled, so a call that reported while it was being
  // started returns or throws without a turn of the loop.
  for (;;) {
    if (m_state->state == 1) return;
    if (m_state->state == 2) throw m_state->error;
    if (!handleEvents()) break;
  }
  // Closing the connection makes the worker give up, but its handler still has to come back
  // through the main queue. The second loop therefore keeps pumping, ignoring further cancels,
  // until the state is set. The outcome is errCancelled even if the call succeeded in the
  // meantime.
  if (call) call->GetWorker().CloseConnection();
  while (m_state->state == 0)
    (void)handleEvents();
  throw Transfer::errCancelled;
}

}  // namespace OZWebSync

namespace Refloom::SyncHelper {

namespace {

constexpr long kDefaultLimit = 1000;
constexpr wchar_t kAuthorizing[] = L"Authorizing...";
constexpr wchar_t kRetrievingAccount[] = L"Retrieving Account Information...";
constexpr wchar_t kRetrievingUpdates[] = L"Retrieving Updates...";
constexpr wchar_t kSharing[] = L"Sharing...";

// The engine's progress for a function that was given none, held for its duration.
struct EngineProgress {
  // Without an engine the pointer may be null; the wait then runs with no display and no way to
  // cancel.
  EngineProgress() : progress(GetProgressService()) {}
  Ovalith::CBasePtr<HVServices::IProgress> progress;
};

// Common path of the calls below. The handler lives on the stack for the whole wait, and the bag
// must stay valid until this returns because the call works on it. A null bag is refused before
// anything is started.
void awaitCall(Transfer::ITransferDetails* details, HVServices::IProgress* progress,
               const wchar_t* status, const OZWebSync::Call& call) {
  if (!details) throw Transfer::errNoSuchKey;
  OZWebSync::AwaitSynchronouslyHandler handler(progress, status);
  handler.Await(OZWebSync::Start(call, details, handler.completionHandler, handler.errorHandler));
}

// A missing bag, a missing key and a refused lookup all give null, which the two callers take as
// having no window to talk to.
Controller::CBaseController* proxyOf(Transfer::ITransferDetails* details) {
  void* proxy = nullptr;
  if (!details || details->GetInfo(Transfer::kProxy, &proxy) != Transfer::errNone) return nullptr;
  return static_cast<Controller::CBaseController*>(proxy);
}

// The bag's controller shows the error.
void _display_error(std::int32_t code, Transfer::ITransferDetails* details) {
  Controller::CBaseController* controller = proxyOf(details);
  if (!controller) return;
  try {
    Controller::ParameterVector params = Controller::DisplaySyncErrorMsg{code, details}.Pack();
    (void)controller->Message(Controller::DisplaySyncErrorMsg::kCode, &params, false);
  } catch (...) {
    // The error cannot be shown; the log keeps it.
    Common::LogCaught();
  }
}

// The bag's controller has its window show an account dialog; non-zero when confirmed.
std::int64_t _send_show_dialog(std::int64_t dialog, COZWParams* params,
                               Transfer::ITransferDetails* details) {
  // Zero stands for declined, for no controller and for a failed dialog alike, so callers need one
  // test only. The dialog edits params in place, and the caller reads the typed values from there
  // afterwards.
  Controller::CBaseController* controller = proxyOf(details);
  if (!controller) return 0;
  try {
    Controller::ParameterVector vector = Controller::AccountDialogMsg{dialog, params}.Pack();
    return controller->Message(Controller::AccountDialogMsg::kCode, &vector, false);
  } catch (...) {
    // A dialog that failed to show counts as declined.
    Common::LogCaught();
    return 0;
  }
}

void preferencesChanged() {
  if (Refloom::IUIServicesExtension* services = GetUIServiceExtension())
    (void)services->PreferencesChanged();
}

void storeUserName(const std::wstring& userName) {
  (void)(Common::Preferences::strSyncUserName = userName);
  preferencesChanged();
}

// The password goes to the keychain only; one it refuses fails the activation.
void storePassword(const std::wstring& password) {
  bool stored = false;
  try {
    // The assignment can fail in two ways, by returning false or by throwing an integer; both end
    // as errBadValue. Listeners are told of the change before that throw.
    stored = (Common::Preferences::strSyncPassword = password);
  } catch (std::int32_t) {
    stored = false;
  }
  preferencesChanged();
  if (!stored) throw Transfer::errBadValue;
}

void setCredentials(Transfer::ITransferDetails* details, const wchar_t* userName,
                    const wchar_t* password) {
  if (!details) throw Transfer::errNoSuchKey;
  // Any non-zero code from the bag is thrown as it is. A null string is stored as an empty one, so
  // no value from an earlier account stays in the bag.
  if (const std::int32_t rc = details->SetInfo(Transfer::kUser, userName ? userName : L""))
    throw static_cast<Transfer::error>(rc);
  if (const std::int32_t rc = details->SetInfo(Transfer::kPassword, password ? password : L""))
    throw static_cast<Transfer::error>(rc);
}

// Prefills the dialog with the stored account, so the user corrects it rather than typing it anew.
COZWParams paramsFromPreferences(bool fromSyncButton) {
  COZWParams params;
  params.SetFromSyncButton(fromSyncButton);
  params.SetUsername(static_cast<const wchar_t*>(Common::Preferences::strSyncUserName));
  params.SetPassword(static_cast<const wchar_t*>(Common::Preferences::strSyncPassword));
  return params;
}

}  // namespace

std::wstring client_id() {
  return SyncAccount::ClientId("syncClientId");
}

long get_setting(CSitePrefs::SettingType setting) {
  CSitePrefs site;
  long value = 0;
  // Zero and negative values count as not set. A stored -5 gives 1000 for the two sync limits and
  // 0 for any other setting.
  const bool set = site.GetSetting(setting, value) && value > 0;
  if (!set && (setting == CSitePrefs::eSyncMaxEntries || setting == CSitePrefs::eSyncExpungeLimit))
    return kDefaultLimit;
  return set ? value : 0;
}

bool init_settings(Ovalith::CBasePtr<Transfer::ITransferDetails>& details) {
  details = Ovalith::CBasePtr<Transfer::ITransferDetails>(
      Transfer::ITransferDetailsImp::CreateInstance());
  if (!details) return false;
  CSitePrefs site;
  std::wstring server;
  if (site.GetSetting(CSitePrefs::eSyncServer, server) && !server.empty()) {
    // The id joins an existing query or opens one: an address ending in "sync?a=1" gets
    // "&clientid=", one ending in "sync" gets "?clientid=". The same address then serves both the
    // sync calls and the file attachments.
    server += server.find(L'?') == std::wstring::npos ? L"?clientid=" : L"&clientid=";
    server += client_id();
    (void)details->SetInfo(Transfer::kServer, server.c_str());
    (void)details->SetInfo(Transfer::kFileAttachmentsXRPCServiceUrl, server.c_str());
  }
  (void)details->SetInfo(Transfer::kMaxEntries,
                         std::to_wstring(get_setting(CSitePrefs::eSyncMaxEntries)).c_str());
  (void)details->SetInfo(Transfer::kExpungeLimit,
                         std::to_wstring(get_setting(CSitePrefs::eSyncExpungeLimit)).c_str());
  return true;
}

bool is_configured() {
  return SyncAccount::IsConfigured();
}

bool logout_auth_token(Transfer::ITransferDetails* details) {
  // The token and the update sequence number are cleared together, so neither outlives the sign-in
  // it came from. A null bag is accepted and leaves nothing to do.
  if (details) {
    (void)details->SetInfo(Transfer::kAuthToken, L"");
    (void)details->SetInfo(Transfer::kUpdateSequenceNum, L"");
  }
  return true;
}

void authenticate(Transfer::ITransferDetails* details, HVServices::IProgress* progress) {
  // The token is left alone here. If it is still good, the call reports at once without a request,
  // the case Await allows for with an empty handle.
  setCredentials(details, Common::Preferences::strSyncUserName,
                 Common::Preferences::strSyncPassword);
  awaitCall(details, progress, kAuthorizing, OZWebSync::kAuthenticate);
}

void authenticate(Transfer::ITransferDetails* details, HVServices::IProgress* progress,
                  const std::wstring& userName, const std::wstring& password) {
  // The token has to go after a change of credentials; a good one would let the sign-in succeed
  // without the new name and password being checked.
  setCredentials(details, userName.c_str(), password.c_str());
  (void)logout_auth_token(details);
  awaitCall(details, progress, kAuthorizing, OZWebSync::kAuthenticate);
}

void do_authorize(Transfer::ITransferDetails* details, HVServices::IProgress* progress) {
  authenticate(details, progress);
}

bool do_authenticate(Transfer::ITransferDetails* details, HVServices::IProgress* progress) {
  // Only the path without a stored account shows a dialog and returns false on refusal. With a
  // stored account, a failed sign-in leaves as a thrown error.
  if (!is_configured()) return do_sync_activation(false, details, progress);
  authenticate(details, progress);
  return true;
}

// Each round shows the dialog, signs in with the typed credentials, and stores the password only
// once the service has accepted them or asked for registration. params lives outside the loop, so
// a repeated dialog opens with the last input.
bool do_sync_activation(bool fromSyncButton, Transfer::ITransferDetails* details,
                        HVServices::IProgress* progress) {
  COZWParams params = paramsFromPreferences(fromSyncButton);
  for (;;) {
    const std::int64_t confirmed =
        _send_show_dialog(Controller::DialogId::kSyncActivation, &params, details);
    // The name is kept even when the dialog was cancelled, so it is prefilled next time.
    storeUserName(params.m_userName);
    if (confirmed == 0) return false;
    // A dialog that confirmed nothing it checked leaves no password behind and activates
    // nothing.
    if (!params.isValid()) return false;
    try {
      authenticate(details, progress, params.m_userName, params.m_password);
      // Must come before attempt_account_upgrade, which signs in from the stored preferences and
      // not from params.
      storePassword(params.m_password);
      if (!attempt_account_upgrade(fromSyncButton, details, progress)) return false;
    } catch (const Transfer::error& code) {
      if (code == Transfer::errSync) {
        // Refused credentials: the dialog again, with what the user typed.
        _display_error(code, details);
        continue;
      }
      // The service wants this account registered first. The password is stored all the same,
      // because the upgrade step signs in with the stored account, meets the same answer and then
      // offers the sign-up dialog.
      if (code == Transfer::errRegistration) {
        storePassword(params.m_password);
        if (!attempt_account_upgrade(fromSyncButton, details, progress)) return false;
      } else {
        _display_error(code, details);
        return false;
      }
    }
    storePassword(params.m_password);
    return true;
  }
}

bool do_activation_signup(bool fromSyncButton, Transfer::ITransferDetails* details,
                          HVServices::IProgress* progress) {
  COZWParams params = paramsFromPreferences(fromSyncButton);
  // Declining also drops the bag's token, so a later call cannot go on with the sign-in that led
  // here.
  if (_send_show_dialog(Controller::DialogId::kSyncActivationSignup, &params, details) == 0) {
    (void)logout_auth_token(details);
    return false;
  }
  authenticate(details, progress, params.m_userName, params.m_password);
  try {
    authenticate(details, progress);
    get_account_info(details, progress);
    return true;
  } catch (const Transfer::error& code) {
    _display_error(code, details);
  } catch (...) {
    Common::LogCaught();
    _display_error(Transfer::errBadValue, details);
  }
  return false;
}

bool attempt_account_upgrade(bool fromSyncButton, Transfer::ITransferDetails* details,
                             HVServices::IProgress* progress) {
  try {
    // A token is not proof enough of a usable account, so the account information is fetched too.
    // Either call may answer errRegistration, which leads to the sign-up dialog; other errors are
    // shown here and give false instead of being thrown.
    authenticate(details, progress);
    get_account_info(details, progress);
    return true;
  } catch (const Transfer::error& code) {
    if (code == Transfer::errRegistration) {
      (void)do_activation_signup(fromSyncButton, details, progress);
      return true;
    }
    _display_error(code, details);
  } catch (...) {
    Common::LogCaught();
    _display_error(Transfer::errBadValue, details);
  }
  return false;
}

bool attempt_account_upgrade(bool fromSyncButton, Transfer::ITransferDetails* details) {
  EngineProgress engine;
  return attempt_account_upgrade(fromSyncButton, details, engine.progress.get());
}

void get_account_info(Transfer::ITransferDetails* details, HVServices::IProgress* progress) {
  awaitCall(details, progress, kRetrievingAccount, OZWebSync::kGetAccountInfo);
}

void get_sync_state(Transfer::ITransferDetails* details, HVServices::IProgress* progress) {
  awaitCall(details, progress, kRetrievingAccount, OZWebSync::kGetSyncState);
}

void get_current_usage(Transfer::ITransferDetails* details, HVServices::IProgress* progress) {
  awaitCall(details, progress, kRetrievingAccount, OZWebSync::kGetCurrentUsage);
}

void list_shared_libraries(Transfer::ITransferDetails* details, HVServices::IProgress* progress) {
  awaitCall(details, progress, kRetrievingAccount, OZWebSync::kListSharedLibraries);
}

void get_references(Transfer::ITransferDetails* details, HVServices::IProgress* progress) {
  awaitCall(details, progress, kRetrievingUpdates, OZWebSync::kGetReferences);
}

// Three calls in a fixed order on one progress: sign-in, account information, then the details. A
// failure or cancel in one throws past the rest, so the later requests are not sent.
void get_library_details(Transfer::ITransferDetails* details) {
  EngineProgress engine;
  authenticate(details, engine.progress.get());
  get_account_info(details, engine.progress.get());
  awaitCall(details, engine.progress.get(), kRetrievingAccount, OZWebSync::kGetLibraryDetails);
}

void get_shared_group_details(Transfer::ITransferDetails* details) {
  EngineProgress engine;
  authenticate(details, engine.progress.get());
  get_account_info(details, engine.progress.get());
  awaitCall(details, engine.progress.get(), kRetrievingAccount, OZWebSync::kGetSharedGroupDetails);
}

namespace {

// Shared by the sharing functions below, which differ only in the call they pass. The sign-in
// reuses a good token, so several changes in a row with one bag need not each sign in again.
// Unlike the detail functions, it does not fetch the account information.
void signedInSharingCall(Transfer::ITransferDetails* details, const OZWebSync::Call& call) {
  EngineProgress engine;
  authenticate(details, engine.progress.get());
  awaitCall(details, engine.progress.get(), kSharing, call);
}

}  // namespace

// Returning normally does not prove that the mail went out: the service's internalEmailException
// fault is translated to errNone and ends the wait as done.
void invite_members(Transfer::ITransferDetails* details) {
  signedInSharingCall(details, OZWebSync::kInviteMembers);
}
void reinvite_member(Transfer::ITransferDetails* details) {
  signedInSharingCall(details, OZWebSync::kReinviteMember);
}
void revoke_member(Transfer::ITransferDetails* details) {
  signedInSharingCall(details, OZWebSync::kRevokeMember);
}
void revoke_group_member(Transfer::ITransferDetails* details) {
  signedInSharingCall(details, OZWebSync::kRevokeGroupMember);
}
void share_group(Transfer::ITransferDetails* details) {
  signedInSharingCall(details, OZWebSync::kShareGroup);
}
void update_permission(Transfer::ITransferDetails* details) {
  signedInSharingCall(details, OZWebSync::kUpdateSharedLibraryPermission);
}
void update_shared_group_permission(Transfer::ITransferDetails* details) {
  signedInSharingCall(details, OZWebSync::kUpdateSharedGroupPermission);
}

}  // namespace Refloom::SyncHelper
