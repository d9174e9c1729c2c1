/*
 * Connects the library windows' account interface to the sync client. The blocking calls go
 * straight to SyncHelper with the caller's bag. The asynchronous ones go through OZWebSync::Start,
 * and the two retraction calls first authenticate with the same bag and make their own request
 * from the success callback. Service exceptions are turned into Transfer codes before the caller's
 * error callback sees them.
 */
#include "app/program/AccountServices.h"

#include <utility>

#include "app/sync/Sync/CSyncSoapProxy.h"
#include "app/sync/Sync/OZWebSync.h"
#include "app/sync/Sync/SyncFaults.h"
#include "app/sync/Sync/SyncHelper.h"
#include "formats/webcall/error/CSoapException.h"
#include "foundation/Common/CaughtFailure.h"
#include "pf/Dispatch.h"

namespace Refloom {

namespace {

// Signs in when the bag needs it, then makes the call; every failure reaches onError
// once, with the code the application acts on.
void signedInCall(Ovalith::CBasePtr<Transfer::ITransferDetails> details,
                  const OZWebSync::Call& call, std::function<void()> onDone,
                  std::function<void(std::int32_t)> onError) {
  // The code starts as errSync, so if translating the exception throws in turn, that second
  // failure is logged and the caller still gets a usable code. The same handler serves the sign-in
  // and the call after it.
  OZWebSync::ErrorHandler failed = [onError](const CSoapException& exception,
                                             Transfer::ITransferDetails* bag) {
    Transfer::error code = Transfer::errSync;
    try {
      code = OZWebSync::TranslateSoapException(exception, bag);
    } catch (...) {
      Common::LogCaught();
    }
    if (onError) onError(code);
  };
  // Without a bag there is nothing to sign in with. The error is posted to the main queue instead
  // of being called here, so the caller is not re-entered before this function returns.
  if (!details) {
    pf::dispatch::main().async([onError] {
      if (onError) onError(Transfer::errBadValue);
    });
    return;
  }
  // Capturing details by value keeps the bag alive until the second request has been started,
  // though Start itself takes a bare pointer. The call is held by reference, so whatever is passed
  // in must outlive the sign-in. The lambda is mutable because it moves onDone out, which makes it
  // good for one run only.
  auto signedIn = [details, &call, onDone = std::move(onDone), onError, failed]() mutable {
    // A call the bag cannot make starts nothing and would never report.
    if (!OZWebSync::Start(call, details.get(), std::move(onDone), failed) && onError)
      onError(Transfer::errBadValue);
  };
  (void)OZWebSync::Start(OZWebSync::kAuthenticate, details.get(), std::move(signedIn), failed);
}

}  // namespace

Ovalith::CBasePtr<Transfer::ITransferDetails> AccountServices::init_settings() {
  Ovalith::CBasePtr<Transfer::ITransferDetails> details;
  // When the sync helper cannot fill a bag, the base class supplies the result, so callers get
  // whatever the plain library services would give them.
  if (!SyncHelper::init_settings(details)) return LibrarySyncServices::init_settings();
  return details;
}

// This and the sharing calls below keep no state: results and errors travel in the caller's bag,
// which is passed on as a bare pointer and must stay alive for the length of the call.
bool AccountServices::attempt_account_upgrade(bool quiet, Transfer::ITransferDetails* details) {
  return SyncHelper::attempt_account_upgrade(quiet, details);
}
void AccountServices::invite_members(Transfer::ITransferDetails* details) {
  SyncHelper::invite_members(details);
}
void AccountServices::share_group(Transfer::ITransferDetails* details) {
  SyncHelper::share_group(details);
}
void AccountServices::get_library_details(Transfer::ITransferDetails* details) {
  SyncHelper::get_library_details(details);
}
void AccountServices::get_shared_group_details(Transfer::ITransferDetails* details) {
  SyncHelper::get_shared_group_details(details);
}
void AccountServices::reinvite_member(Transfer::ITransferDetails* details) {
  SyncHelper::reinvite_member(details);
}
void AccountServices::revoke_member(Transfer::ITransferDetails* details) {
  SyncHelper::revoke_member(details);
}
void AccountServices::revoke_group_member(Transfer::ITransferDetails* details) {
  SyncHelper::revoke_group_member(details);
}
void AccountServices::update_permission(Transfer::ITransferDetails* details) {
  SyncHelper::update_permission(details);
}
void AccountServices::update_shared_group_permission(Transfer::ITransferDetails* details) {
  SyncHelper::update_shared_group_permission(details);
}
bool AccountServices::do_authenticate(Transfer::ITransferDetails* details,
                                      HVServices::IProgress* progress) {
  return SyncHelper::do_authenticate(details, progress);
}

void AccountServices::authenticate_async(Ovalith::CBasePtr<Transfer::ITransferDetails> details,
                                         std::function<void()> onSuccess,
                                         std::function<void(std::int32_t)> onError) {
  // Answered from the main queue for the same reason as in signedInCall: the caller's own code
  // finishes before its error callback runs.
  if (!details) {
    pf::dispatch::main().async([onError] {
      if (onError) onError(Transfer::errBadValue);
    });
    return;
  }
  // Translation may throw as well; errSync is then what the caller receives. An empty onError is
  // allowed and simply drops the code.
  OZWebSync::ErrorHandler failed = [onError](const CSoapException& exception,
                                             Transfer::ITransferDetails* bag) {
    Transfer::error code = Transfer::errSync;
    try {
      code = OZWebSync::TranslateSoapException(exception, bag);
    } catch (...) {
      Common::LogCaught();
    }
    if (onError) onError(code);
  };
  // A token still good reports at once, before this returns: the caller hears of it on
  // the main queue like of any other outcome.
  (void)OZWebSync::Start(
      OZWebSync::kAuthenticate, details.get(),
      [onSuccess = std::move(onSuccess)] {
        pf::dispatch::main().async([onSuccess] {
          if (onSuccess) onSuccess();
        });
      },
      std::move(failed));
}

void AccountServices::retraction_status_async(Ovalith::CBasePtr<Transfer::ITransferDetails> details,
                                              std::function<void()> onDone,
                                              std::function<void(std::int32_t)> onError) {
  // The status request and the lookup below differ only in the OZWebSync call they name; sign-in,
  // ordering and error handling are shared in signedInCall.
  signedInCall(std::move(details), OZWebSync::kGetRetractionWatchStatus, std::move(onDone),
               std::move(onError));
}

void AccountServices::retraction_lookup_async(Ovalith::CBasePtr<Transfer::ITransferDetails> details,
                                              std::function<void()> onDone,
                                              std::function<void(std::int32_t)> onError) {
  signedInCall(std::move(details), OZWebSync::kGetRetractionWatch, std::move(onDone),
               std::move(onError));
}

void AccountServices::cancel_all_calls() {
  // Takes no bag or handle, so a window cannot use it to stop just its own request.
  CSyncSoapProxy::CancelAll();
}

}  // namespace Refloom
