/*
 * Holds the behaviour the library controller gets while no client is installed. The blocking
 * sharing and sign-in calls throw errConnect, the asynchronous ones report through their error
 * handler on the main queue, and an account upgrade answers false. The settings bag and the
 * journal-matching calls do real work even here, through ITransferDetailsImp and VFHelper. A
 * subclass handed to Install replaces whichever of these it overrides, and callers reach the
 * active object through Current.
 */
#include "app/library/controllers/LibrarySyncServices.h"

#include "app/core/OZWeb/CSitePrefs.h"
#include "formats/transfer/ITransferDetailsImp.h"
#include "formats/webclient/Venuefit.h"
#include "pf/Dispatch.h"

namespace {

// Borrowed: nothing here deletes it, so whoever installs an object keeps it alive until another
// one, or null, is installed.
LibrarySyncServices* gInstalled = nullptr;

// Being noreturn, it lets do_authenticate end without returning a bool.
[[noreturn]] void notAvailable() {
  throw Transfer::errConnect;
}

}  // namespace

Ovalith::CBasePtr<Transfer::ITransferDetails> LibrarySyncServices::init_settings() {
  return Ovalith::CBasePtr<Transfer::ITransferDetails>(
      Transfer::ITransferDetailsImp::CreateInstance());
}

bool LibrarySyncServices::attempt_account_upgrade(bool, Transfer::ITransferDetails*) {
  return false;
}

void LibrarySyncServices::invite_members(Transfer::ITransferDetails*) {
  notAvailable();
}
void LibrarySyncServices::share_group(Transfer::ITransferDetails*) {
  notAvailable();
}
void LibrarySyncServices::get_library_details(Transfer::ITransferDetails*) {
  notAvailable();
}
void LibrarySyncServices::get_shared_group_details(Transfer::ITransferDetails*) {
  notAvailable();
}
void LibrarySyncServices::reinvite_member(Transfer::ITransferDetails*) {
  notAvailable();
}
void LibrarySyncServices::revoke_member(Transfer::ITransferDetails*) {
  notAvailable();
}
void LibrarySyncServices::revoke_group_member(Transfer::ITransferDetails*) {
  notAvailable();
}
void LibrarySyncServices::update_permission(Transfer::ITransferDetails*) {
  notAvailable();
}
void LibrarySyncServices::update_shared_group_permission(Transfer::ITransferDetails*) {
  notAvailable();
}

bool LibrarySyncServices::do_authenticate(Transfer::ITransferDetails*, HVServices::IProgress*) {
  notAvailable();
}

void LibrarySyncServices::authenticate_async(Ovalith::CBasePtr<Transfer::ITransferDetails>,
                                             std::function<void()>,
                                             std::function<void(std::int32_t)> onError) {
  // Posted rather than called, so onError doesn't run inside this call and the caller can finish
  // its own setup first. The block holds a copy of the handler because the parameter is gone by
  // then; the success handler is dropped, which keeps the promise that one handler runs.
  pf::dispatch::main().async([onError] {
    if (onError) onError(12);
  });
}

void LibrarySyncServices::retraction_status_async(Ovalith::CBasePtr<Transfer::ITransferDetails>,
                                                  std::function<void()>,
                                                  std::function<void(std::int32_t)> onError) {
  pf::dispatch::main().async([onError] {
    if (onError) onError(12);
  });
}

void LibrarySyncServices::retraction_lookup_async(Ovalith::CBasePtr<Transfer::ITransferDetails>,
                                                  std::function<void()>,
                                                  std::function<void(std::int32_t)> onError) {
  pf::dispatch::main().async([onError] {
    if (onError) onError(12);
  });
}

void LibrarySyncServices::cancel_all_calls() {}

// The journal-matching client, as the application runs it: the account's sign-in has put
// the token into the bag, so the client signs in nowhere itself. The service's address stays
// as installed (the site settings' unless set otherwise).
void LibrarySyncServices::venuefit_authenticate(Transfer::ITransferDetails* details,
                                                HVServices::IProgress* progress) {
  // Both option sets are read, changed in one field and installed again, so their other fields
  // keep their values. This comes before authenticate so that the sign-in runs with them.
  Venuefit::ClientSettings settings = Venuefit::ClientSettings::Current();
  settings.signsIn = false;
  Venuefit::ClientSettings::Install(settings);
  WT::OnlineTransportOptions options = WT::OnlineTransportOptions::Current();
  // Decided anew at each sign-in: when the setting is off, the empty path replaces a folder
  // installed earlier.
  options.journalLogFolder = CSitePrefs().GetSetting(CSitePrefs::eSyncEnableLogs)
                                 ? WT::OnlineTransportOptions::DefaultJournalLogFolder()
                                 : std::filesystem::path();
  WT::OnlineTransportOptions::Install(options);
  Venuefit::VFHelper::authenticate(details, progress);
}
void LibrarySyncServices::venuefit_get_request_id(Transfer::ITransferDetails* details,
                                                  HVServices::IProgress* progress) {
  Venuefit::VFHelper::get_request_id(details, progress);
}
void LibrarySyncServices::venuefit_add_citations(Transfer::ITransferDetails* details,
                                                 HVServices::IProgress* progress) {
  Venuefit::VFHelper::add_citations(details, progress);
}

LibrarySyncServices& LibrarySyncServices::Current() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static LibrarySyncServices standIn;
  return gInstalled ? *gInstalled : standIn;
}

// Takes effect at the next Current(); a reference obtained earlier still leads to the previous
// object.
void LibrarySyncServices::Install(LibrarySyncServices* services) {
  gInstalled = services;
}
