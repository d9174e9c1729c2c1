#include "app/library/controllers/CSyncController.h"

#include <charconv>
#include <chrono>
#include <filesystem>

#include "HVServices/IString.h"
#include "Refloom/IDatabaseExtension.h"
#include "app/core/Controllers/BusWire.h"
#include "app/core/Controllers/ControllerTimerTask.h"
#include "app/core/Controllers/MenuIds.h"
#include "app/core/Controllers/MessageCodes.h"
#include "app/core/Idle/CIdleTaskManager.h"
#include "app/core/OZWeb/CSitePrefs.h"
#include "app/core/Services/EngineServices.h"
#include "app/sync/Sync/CSyncTask.h"
#include "app/sync/Sync/SyncHelper.h"
#include "app/sync/SyncUsnContainer.h"
#include "foundation/Common/Preferences.h"
#include "pf/TextConversion.h"

namespace BusMsg = Controller::BusMsg;
namespace WindowMsg = Controller::WindowMsg;
using Controller::Wire::Word;

namespace {

// Whether two paths name the same library file. A copy elsewhere with the same name and
// the same library id is another library.
bool syncLibrarySameFile(const std::filesystem::path& one, const std::filesystem::path& other) {
  if (one.empty() || other.empty()) return false;
  std::error_code ec;
  if (std::filesystem::equivalent(one, other, ec) && !ec) return true;
  std::error_code ec1, ec2;
  const std::filesystem::path a = std::filesystem::weakly_canonical(one, ec1);
  const std::filesystem::path b = std::filesystem::weakly_canonical(other, ec2);
  return !ec1 && !ec2 && a.lexically_normal() == b.lexically_normal();
}

constexpr std::int64_t kMenuSync = 1633;
constexpr std::int64_t kMenuSyncStatus = 1637;
constexpr std::int64_t kMenuSyncStatusRefresh = 1638;
constexpr std::int64_t kConflictDialog = 42;
// The automatic group set and its sync-conflict group.
constexpr std::int64_t kSyncAutoGroupSet = 2;
constexpr std::int64_t kConflictGroup = 48;

constexpr std::int64_t IDS_SYNC_ERROR = 80;
constexpr std::int64_t IDS_SYNC_MERGE_LIBRARY = 164;
constexpr std::int64_t IDS_SYNC_CONTINUE = 169;
constexpr std::int64_t IDS_SYNC_UPDATE = 170;
constexpr std::int64_t IDS_SYNC_BUTTON_FINISH_SYNC = 171;
constexpr std::int64_t IDS_SYNC_BUTTON_CLOSE_NOW = 172;

constexpr char kInvalidCredentials[] = "Server.AuthenticationToken.invalidUserCredentials";

std::int64_t parseSigned(const std::string& text, std::int64_t fallback = 0) {
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() && !text.empty() ? value : fallback;
}

CSyncController::AccountDialogs* gDialogs = nullptr;

}  // namespace

// The account's own dialogs, asked through the bag's controller.
bool CSyncController::AccountDialogs::do_sync_activation(bool fromSyncButton,
                                                         Transfer::ITransferDetails* details) {
  return Refloom::SyncHelper::do_sync_activation(fromSyncButton, details, nullptr);
}

bool CSyncController::AccountDialogs::do_activation_signup(bool fromSyncButton,
                                                           Transfer::ITransferDetails* details) {
  return Refloom::SyncHelper::do_activation_signup(fromSyncButton, details, nullptr);
}

CSyncController::AccountDialogs& CSyncController::AccountDialogs::Current() {
  static AccountDialogs none;
  return gDialogs ? *gDialogs : none;
}

void CSyncController::AccountDialogs::Install(AccountDialogs* dialogs) {
  gDialogs = dialogs;
}

CSyncController::CSyncController()
    : m_pSyncTask(std::make_unique<CSyncTask>()),
      m_pUsnContainer(new SyncUsnContainer(static_cast<Controller::CBaseController*>(this))) {}

CSyncController::~CSyncController() {
  Controller::RemoveIdleTimer(this);
  (void)StopIdling();
  // The task first: a call still in flight then reports nowhere.
  m_pSyncTask.reset();
  m_pUsnContainer.reset();
  m_pGroupSetCursor = nullptr;
}

void CSyncController::Initialize(const DatabasePtr&) {
  if (!Refloom::SyncHelper::init_settings(m_pDetails) || !m_pDetails) return;
  _read_database_properties();
  (void)m_pDetails->SetInfo(Transfer::kProxy, static_cast<void*>(this));
  (void)m_pDetails->SetInfo(Transfer::kSharedGroupMap, static_cast<void*>(&m_sharedGroups));
  m_pSyncTask->Initialize(this);
  m_pGeneralService = GetGeneralService();
  for (std::int64_t code :
       {kRequestConflictRecord, kPostConflictRecord, kUpdateConflictRecord,
        BusMsg::kResolveConflicts, BusMsg::kLibraryOpened, BusMsg::kShouldCloseLibrary,
        BusMsg::kControllerTimer, BusMsg::kPrefsChanged, BusMsg::kTrashChanged, std::int64_t{34175},
        std::int64_t{34177}, BusMsg::kDisplaySyncError, BusMsg::kConfigureSyncLibrary,
        BusMsg::kGetGroupGuid, BusMsg::kSyncIdle, BusMsg::kSyncStatsRefresh,
        BusMsg::kIsSyncLibrary})
    Listen(code);
  (void)create_record_list(m_pReceivedRecords);
  _post_conflict_autogroup(false);
  _update_status_autogroup();
}

void CSyncController::_read_database_properties() {
  m_lastSyncTime = 0;
  std::string text;
  if (send_get_database_property(kPropLastSyncTime, text)) m_lastSyncTime = parseSigned(text);
  std::string team;
  if (send_get_database_property(kPropTeamGuid, team)) {
    (void)m_pDetails->SetInfo(Transfer::akTeamGuid, team.c_str());
    if (!team.empty()) {
      std::string server;
      Transfer::ThrowOnError(Transfer::GetString(*m_pDetails, Transfer::akServer, server));
      server += "&shared_library_id=" + team;
      Transfer::ThrowOnError(m_pDetails->SetInfo(Transfer::akServer, server.c_str()));
    }
  }
  m_pUsnContainer->Initialize();
  CSitePrefs site;
  std::wstring usn;
  if (site.GetSetting(CSitePrefs::eSyncUsn, usn)) {
    const std::string digits = pf::wideToUtf8Replacing(usn);
    const std::int64_t value = parseSigned(digits, -1);
    if (value >= 0) (void)m_pUsnContainer->Update(value);
  }
}

std::vector<std::int32_t> CSyncController::PendingTasks() const {
  std::vector<std::int32_t> out;
  for (const SyncTask& task : m_tasks)
    out.push_back(task.code);
  return out;
}

// ---- menus -------------------------------------------------------------------------------

bool CSyncController::IsMenuHandled(std::int64_t menuId) {
  return menuId == kMenuSync || menuId == kMenuSyncStatus || menuId == kMenuSyncStatusRefresh;
}

bool CSyncController::IsMenuEnabled(std::int64_t menuId, bool, std::wstring&, std::int64_t&) {
  if (!m_bIdle) return false;
  if (menuId == kMenuSync) {
    DatabasePtr db;
    if (!send_get_user_database(db)) return false;
    bool readOnly = false;
    Refloom::IDatabaseExtension* ext = GetDatabaseExtension();
    return ext && ext->IsReadOnly(db.get(), &readOnly) == 0 && !readOnly;
  }
  if (menuId == kMenuSyncStatus || menuId == kMenuSyncStatusRefresh) {
    SyncPtr sync;
    return get_database_sync(sync);
  }
  return false;
}

void CSyncController::Menu(std::int64_t menuId, bool) {
  if (menuId == kMenuSync)
    (void)_menu_handle_sync();
  else if (menuId == kMenuSyncStatus)
    (void)_handle_sync_stats();
  else if (menuId == kMenuSyncStatusRefresh)
    (void)_handle_sync_stats_refresh();
}

bool CSyncController::_menu_handle_sync() {
  try {
    if (!_configure_sync_library()) return false;
    _do_sync();
    return true;
  } catch (...) {
    return false;
  }
}

std::int64_t CSyncController::_handle_sync_stats() {
  Controller::ParameterVector v{Word(this)};
  return send(WindowMsg::kSyncStatusComplete, &v);
}

std::int64_t CSyncController::_handle_sync_stats_refresh() {
  Controller::ParameterVector v{Word(this)};
  return send(WindowMsg::kSyncStatusRefresh, &v);
}

// ---- messages ----------------------------------------------------------------------------

std::int64_t CSyncController::AcceptMessage(std::int64_t code, Controller::ParameterVector* p) {
  try {
    switch (code) {
      case BusMsg::kShouldCloseLibrary:
        return _handle_should_close_library();
      case BusMsg::kLibraryOpened:
        return _handle_open_library();
      case BusMsg::kControllerTimer:
        if (_is_periodic_sync_enabled()) _do_sync();
        return 0;
      case BusMsg::kPrefsChanged:
        return _handle_prefs_changed();
      case BusMsg::kDisplaySyncError: {
        if (!p || p->size() < 2) return 0;
        auto* details = Controller::Wire::Pointer<Transfer::ITransferDetails>((*p)[1]);
        if (details == m_pDetails.get())
          return _display_error(static_cast<Transfer::error>((*p)[0]));
        return display_error(static_cast<std::int32_t>((*p)[0]), details) ? 1 : 0;
      }
      case kRequestConflictRecord:
        return _handle_request_record_data(p);
      case kPostConflictRecord:
        return _handle_post_record_data(p);
      case kUpdateConflictRecord:
        return _handle_update_record_data(p);
      case BusMsg::kResolveConflicts:
        if (!m_bIdle || !p || p->size() < 2) return 0;
        return _handle_resolve_conflicts((*p)[0], (*p)[1]);
      case BusMsg::kTrashChanged:
        _post_conflict_autogroup(true);
        return 0;
      case 34175:
        return _handle_sync_stats();
      case 34177:
        return std::wstring(static_cast<const wchar_t*>(Common::Preferences::strSyncLastError))
                       .empty()
                   ? 1
                   : 0;
      case BusMsg::kConfigureSyncLibrary:
        return p && _configure_sync_library() ? 1 : 0;
      case BusMsg::kGetGroupGuid: {
        if (!p || p->size() < 2) return 0;
        const char* id = Controller::Wire::Pointer<const char>((*p)[0]);
        auto* out = Controller::Wire::Pointer<std::string>((*p)[1]);
        if (!id || !out) return 0;
        return _get_group_guid(id, *out, Refloom::IDatabaseSync::kItemGroup) ? 1 : 0;
      }
      case BusMsg::kSyncIdle:
        return m_bIdle ? 1 : 0;
      case BusMsg::kSyncStatsRefresh:
        return _handle_sync_stats_refresh();
      case BusMsg::kIsSyncLibrary:
        return _is_same_sync_lib_as_prefs() ? 1 : 0;
      default:
        return 0;
    }
  } catch (...) {
    return 0;
  }
}

std::int64_t CSyncController::_handle_open_library() {
  if (_is_periodic_sync_enabled()) _do_sync();
  if (_is_periodic_sync_enabled()) Controller::InstallIdleTimer(this, kPeriodicSeconds);
  return 0;
}

std::int64_t CSyncController::_handle_prefs_changed() {
  (void)Refloom::SyncHelper::logout_auth_token(m_pDetails.get());
  if (_is_periodic_sync_enabled()) Controller::InstallIdleTimer(this, kPeriodicSeconds);
  return 1;
}

bool CSyncController::_is_periodic_sync_enabled() {
  if (!static_cast<bool>(Common::Preferences::bSyncAutomatically) && !send_library_is_shared())
    return false;
  if (pf::wideToUtf8Replacing(static_cast<const wchar_t*>(Common::Preferences::strSyncLastError)) ==
      kInvalidCredentials)
    return false;
  if (!Refloom::SyncHelper::is_configured()) return false;
  // Every library has sync tracking, so only the account's record of its library tells
  // which one is synchronised.
  if (!send_library_is_sync_database() || !_is_same_sync_lib_as_prefs()) return false;
  DatabasePtr db;
  if (!send_get_user_database(db)) return true;
  bool readOnly = false;
  Refloom::IDatabaseExtension* ext = GetDatabaseExtension();
  if (ext && ext->IsReadOnly(db.get(), &readOnly) == 0 && readOnly) return false;
  return true;
}

bool CSyncController::_configure_sync_library() {
  if (Refloom::SyncHelper::is_configured()) {
    if (_is_same_sync_lib_as_prefs()) return true;
    const std::wstring syncPath =
        static_cast<const wchar_t*>(Common::Preferences::strSyncLibraryPath);
    if (syncPath.empty() || send_library_is_shared()) return _make_this_the_sync_library();
    std::int32_t answer = 0;
    if (DisplayWarning(IDS_SYNC_MERGE_LIBRARY, answer, 4) && answer == 6)
      return _make_this_the_sync_library();
    return false;
  }
  if (AccountDialogs::Current().do_sync_activation(true, m_pDetails.get()))
    return _make_this_the_sync_library();
  return false;
}

bool CSyncController::_is_same_sync_lib_as_prefs() {
  std::string path;
  if (!get_library_path(path)) return false;
  const std::wstring syncPath =
      static_cast<const wchar_t*>(Common::Preferences::strSyncLibraryPath);
  if (!syncLibrarySameFile(path, pf::wideToUtf8Replacing(syncPath))) return false;
  std::string id;
  (void)send_get_database_property(kPropLibraryID, id);
  const std::string prefId =
      pf::wideToUtf8Replacing(static_cast<const wchar_t*>(Common::Preferences::strSyncLibraryID));
  return !id.empty() && id == prefId;
}

std::int64_t CSyncController::_handle_should_close_library() {
  if (m_bClosing || m_bInIdleTask) return 1;
  if (!m_bIdle) {
    std::wstring text, finish, closeNow;
    (void)LoadString(IDS_SYNC_CONTINUE, text);
    (void)LoadString(IDS_SYNC_BUTTON_FINISH_SYNC, finish);
    (void)LoadString(IDS_SYNC_BUTTON_CLOSE_NOW, closeNow);
    std::int32_t answer = 0;
    if (!DisplayWarningCustom(text, answer, {finish, closeNow}) || answer != 1001) return 1;
    m_bClosing = true;
    CSyncTask::CancelAll();
    // The cancelled call reports here and the next idle turn ends the run; a call that
    // ignores its cancel cannot hold the window open for good.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!m_bIdle && std::chrono::steady_clock::now() < until) {
      if (m_pGeneralService) m_pGeneralService->HandleEvents();
      (void)CIdleTaskManager::Instance().DoIdleTasks();
    }
  } else if (_is_periodic_sync_enabled() && _count_local_changes(false) > 0) {
    if (_count_local_changes(false) > _count_sync_conflicts()) {
      std::int32_t answer = 0;
      if (DisplayMessage(IDS_SYNC_UPDATE, answer, 2) && answer == 6) {
        _do_sync();
        return 1;
      }
    }
  }
  Controller::RemoveIdleTimer(this);
  return 0;
}

std::int64_t CSyncController::_display_error(Transfer::error code) {
  if (code == Transfer::errCancelled) return 0;
  std::wstring serverCode;
  (void)Transfer::GetString(*m_pDetails, Transfer::kServerErrorCode, serverCode);
  const std::wstring last = static_cast<const wchar_t*>(Common::Preferences::strSyncLastError);
  const auto record = [&] {
    _register_status_error(1, serverCode.empty() ? L"Client.Error.Unknown" : serverCode.c_str());
  };
  if (!serverCode.empty() && serverCode == last) {
    record();
    return 0;
  }
  std::int64_t result = 0;
  try {
    std::wstring text;
    if (Transfer::GetString(*m_pDetails, Transfer::kMessage, text) != Transfer::errNone ||
        text.empty()) {
      (void)LoadString(IDS_SYNC_ERROR, text);
      (void)replace_placeholder(L"%1", std::to_wstring(code), text);
    }
    std::int32_t answer = 0;
    if (!text.empty() && DisplayError(text, answer, 0)) result = answer;
  } catch (...) {
    result = 0;
  }
  record();
  return result;
}

void CSyncController::_post_conflict_autogroup(bool flag) {
  try {
    if (!_is_same_sync_lib_as_prefs()) return;
    RecordListPtr list;
    if (_find_sync_conflicts(list) < 0) return;
    Controller::ParameterVector v{kSyncAutoGroupSet, kConflictGroup, Word(list.get()),
                                  flag ? 1 : 0};
    (void)send(BusMsg::kPostToAutoGroups, &v);
  } catch (...) {
  }
}

void CSyncController::_update_status_autogroup() {
  try {
    Controller::ParameterVector v{send_library_is_sync_database() ? 1 : 0};
    (void)send(BusMsg::kSyncStatusOfGroups, &v);
  } catch (...) {
  }
}

std::int64_t CSyncController::_handle_resolve_conflicts(std::int64_t list, std::int64_t useGiven) {
  if (send(BusMsg::kLibraryIsReadOnly, nullptr) > 0 && send_library_is_shared()) {
    if (_revert_local_changes()) _post_sync_task();
    return 0;
  }
  if (!_is_same_sync_lib_as_prefs()) return 0;
  RecordListPtr records;
  if (useGiven) {
    records = RecordListPtr(Controller::Wire::Pointer<HVServices::IRecordList>(list));
  } else if (!get_selected_list(records) || !records || records->GetCount() < 1) {
    return 0;
  }
  if (!records || !_request_conflict_records(records.get())) return 0;
  // The dialog talks to the controller through its base.
  Controller::ParameterVector v{
      kConflictDialog, Word(static_cast<Controller::CBaseController*>(this)), Word(records.get())};
  const std::int64_t result = send(WindowMsg::kShowDialog, &v);
  _post_conflict_autogroup(true);
  _post_sync_task();
  return result;
}
