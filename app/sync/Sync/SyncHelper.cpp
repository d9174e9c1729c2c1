#include "app/sync/Sync/SyncHelper.h"

#include <string>

#include "app/core/OZWeb/SyncAccount.h"
#include "app/sync/RecordTransfer/ITransferDetailsImp.h"

namespace Refloom::SyncHelper {

namespace {

constexpr long kDefaultLimit = 1000;

}  // namespace

std::wstring client_id() {
  return SyncAccount::ClientId("syncClientId");
}

long get_setting(CSitePrefs::SettingType setting) {
  CSitePrefs site;
  long value = 0;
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
  if (details) {
    (void)details->SetInfo(Transfer::kAuthToken, L"");
    (void)details->SetInfo(Transfer::kUpdateSequenceNum, L"");
  }
  return true;
}

}  // namespace Refloom::SyncHelper
