// The sync status report: the lines of the status view about the library, the account and
// the last sync (part 10000 of the library window).
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <new>

#include "HVServices/FieldIds.h"
#include "HVServices/IGroups.h"
#include "HVServices/IRecordList.h"
#include "HVServices/IString.h"
#include "app/core/Controllers/MessageCodes.h"
#include "app/core/Records/OZRecord.h"
#include "app/core/Services/EngineServices.h"
#include "app/library/controllers/CSyncController.h"
#include "app/library/controllers/ISyncSettingsImp.h"
#include "app/sync/Sync/SyncHelper.h"
#include "app/sync/SyncUsnContainer.h"
#include "foundation/Common/Preferences.h"
#include "pf/TextConversion.h"

namespace Controller::PrivateToControllerImplementations {

// Gives null when memory runs out, which GetSettings tests before it uses the report.
ISyncSettingsImp* ISyncSettingsImp::CreateInstance(std::int64_t part) noexcept {
  return new (std::nothrow) ISyncSettingsImp(part);
}

bool ISyncSettingsImp::GetLabel(std::wstring& label) noexcept {
  if (m_part != kPart) return false;
  label = L"Sync Status";
  return true;
}

bool ISyncSettingsImp::GetDimensions(std::int64_t& width, std::int64_t& height) noexcept {
  width = height = 0;
  return true;
}

bool ISyncSettingsImp::GetPartCodes(std::int64_t& part, std::int64_t& status) noexcept {
  part = m_part;
  status = m_status;
  return true;
}

// Only kind 1 has resources: status 1 gives 1117 and status 4 gives 1120. Another kind, part or
// status gives -1.
std::int64_t ISyncSettingsImp::GetResourceID(std::int64_t kind, std::int64_t) noexcept {
  if (kind == 1 && m_part == kPart && m_status >= 1 && m_status <= 4) return 1116 + m_status;
  return -1;
}

// On false the caller's text is left as it was. The copy can throw for lack of memory, and since
// the method is noexcept that has to end here as false.
bool ISyncSettingsImp::GetDisplayString(std::int64_t item, std::wstring& text) noexcept {
  if (m_part != kPart) return false;
  auto it = m_strings.find(item);
  if (it == m_strings.end()) return false;
  try {
    text = it->second;
  } catch (...) {
    return false;
  }
  return true;
}

// The first text set for an item wins: emplace doesn't overwrite, and a second try returns false
// without touching the status. The status follows from which items arrive, not from their text. A
// limit error sets 3 whatever came before, an error code sets 2 unless 3 is already there, and
// another item only turns 4 into 1.
bool ISyncSettingsImp::SetDisplayString(std::int64_t item, const std::wstring& text) {
  if (!m_strings.emplace(item, text).second) return false;
  if (item == kSyncInfoErrorCode) {
    if (m_status != 3) m_status = 2;
  } else if (item == kSyncInfoLimitError) {
    m_status = 3;
  } else if (m_status == 4) {
    m_status = 1;
  }
  return true;
}

}  // namespace Controller::PrivateToControllerImplementations

namespace {

using Controller::PrivateToControllerImplementations::ISyncSettingsImp;

constexpr std::int64_t IDS_SYNC_STATUS_NEVER = 151;
constexpr std::int64_t IDS_SYNC_STATUS_UNKNOWN = 152;
constexpr std::int64_t IDS_SYNC_STATUS_LIMITS = 153;
constexpr std::int64_t IDS_SYNC_STATUS_IN_SYNC = 154;
constexpr std::int64_t IDS_SYNC_STATUS_BOTH_HAVE_CHANGES = 155;
constexpr std::int64_t IDS_SYNC_STATUS_LOCAL_CHANGES = 156;
constexpr std::int64_t IDS_SYNC_STATUS_WEB_CHANGES = 157;
constexpr std::int64_t IDS_SYNC_STATUS_LIMIT_REFS = 158;
constexpr std::int64_t IDS_SYNC_STATUS_LIMIT_GROUPS = 159;
constexpr std::int64_t IDS_SYNC_STATUS_LIMIT_FILES = 160;
constexpr std::int64_t IDS_SYNC_STATUS_LIMIT_ERROR = 161;
constexpr std::int64_t IDS_SYNC_STATUS_LIMIT_UNKNOWN = 162;
constexpr std::int64_t IDS_SYNC_STATUS_UNLIMITED = 178;
constexpr std::int64_t IDS_READ = 180;
constexpr std::int64_t IDS_READWRITE = 181;
// The transfer error that makes _populate_status_settings return false; its other errors still
// leave a usable report.
constexpr std::int32_t kCancelled = 18;

// The stored files (one per line of the attachments field) and figures of the library.
std::int64_t countAttachments(HVServices::IDatabase* db) {
  Ovalith::CBasePtr<HVServices::IRecordList> all;
  // Without a database, or when the records can't be listed, the count is 0 and not an error.
  if (!db || db->GetAllRecords(all.Out()) != 0 || !all) return 0;
  std::int64_t count = 0;
  for (std::int64_t i = 0; i < all->GetCount(); ++i) {
    Ovalith::CBasePtr<HVServices::IString> key;
    if (all->GetRecordKey(i, key.Out()) != 0 || !key) continue;
    OZRecord record;
    LoadXML(db, key->c_str(), record);
    const std::wstring links = record.GetField(HVServices::Fields::kFileAttachments).text;
    for (std::size_t at = 0; at < links.size();) {
      // Without a further line break the end is the text size, and the step past it ends the loop.
      // For "a.pdf\r\nb.pdf" (12 characters) the ends are 5, 6 and 12; the empty piece between \r
      // and \n at 6 isn't counted, so the result is 2.
      const std::size_t end = std::min(links.find_first_of(L"\r\n", at), links.size());
      if (end > at) ++count;
      at = end + 1;
    }
    if (!record.GetField(HVServices::Fields::kFigure).text.empty()) ++count;
  }
  return count;
}

// A number stored as text, or nothing.
bool readNumber(const std::wstring& text, std::int64_t& value) {
  if (text.empty()) return false;
  wchar_t* end = nullptr;
  value = std::wcstoll(text.c_str(), &end, 10);
  // The number must reach the end of the text, so "12x" is refused. The value has been written by
  // then, so callers must look at the result first.
  return end && *end == L'\0';
}

}  // namespace

// Replaces the caller's settings object with a new report. The pointer is handed over before the
// report is filled, so the caller owns a report even when filling returns false. Kind 5 fills it
// without contacting the server, from what m_pDetails already holds.
bool CSyncController::GetSettings(std::int64_t part, std::int64_t kind,
                                  Controller::ISettings** settings) {
  if (part != ISyncSettingsImp::kPart || !settings) return false;
  Ovalith::CBasePtr<ISyncSettingsImp> report(ISyncSettingsImp::CreateInstance(part));
  if (!report) return false;
  if (*settings) (*settings)->Release();
  *settings = report.get();
  // This reference belongs to the caller; the one held by the local pointer goes away on return.
  report->AddRef();
  return _populate_status_settings(report.get(), kind != 5);
}

// Fills the report in two stages: first the lines from preferences, the local database and the
// sync state, then the online figures and limits read from m_pDetails. With refresh, the sync
// helper calls run before the lines that depend on them, so their order matters. Returns false for
// a settings object of another class or when the user cancels; lines set before a cancel stay in
// the report.
bool CSyncController::_populate_status_settings(Controller::ISettings* settings, bool refresh) {
  auto* report = dynamic_cast<ISyncSettingsImp*>(settings);
  if (!report) return false;
  // Keeps the report alive while the helper calls and messages below run.
  Ovalith::CBasePtr<ISyncSettingsImp> hold(report);
  using namespace Controller;
  std::wstring text;
  if (_get_formatted_time(text)) (void)report->SetDisplayString(kSyncInfoLastSync, text);
  {
    HVServices::IProgress* progress = GetProgressService();
    if (refresh) {
      // Only a cancel stops the report. After another failure, such as no connection, the lines
      // that need no server are still written.
      try {
        Refloom::SyncHelper::do_authorize(m_pDetails.get(), progress);
        Refloom::SyncHelper::get_sync_state(m_pDetails.get(), progress);
      } catch (const Transfer::error& e) {
        if (e == kCancelled) return false;
      } catch (...) {
      }
    }
    if (_get_formatted_sync_status(text)) (void)report->SetDisplayString(kSyncInfoStatus, text);
    const std::wstring error = static_cast<const wchar_t*>(Common::Preferences::strSyncLastError);
    if (!error.empty()) {
      (void)report->SetDisplayString(kSyncInfoErrorCode, error);
      std::wstring message =
          static_cast<const wchar_t*>(Common::Preferences::strSyncLastErrorMessage);
      // Only the first line of the message is shown; without a line break find_first_of gives npos
      // and the whole message is kept.
      message = message.substr(0, message.find_first_of(L"\r\n"));
      (void)report->SetDisplayString(kSyncInfoErrorMessage, message);
    }
    // Raises the report's status to 3, above the 2 an error code gives.
    if (_get_formatted_limit_error(text)) (void)report->SetDisplayString(kSyncInfoLimitError, text);
    std::wstring libraryName;
    // The name comes back through the address of libraryName, sent as an integer, so the string
    // must outlive the send. If it stays empty, the library name line is left out.
    ParameterVector named{static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(&libraryName))};
    (void)send(WindowMsg::kDisplayName, &named);
    if (!libraryName.empty()) (void)report->SetDisplayString(kSyncInfoLibraryName, libraryName);
    DatabasePtr db;
    if (send_get_user_database(db)) {
      (void)report->SetDisplayString(kSyncInfoLocalReferences,
                                     std::to_wstring(db->GetRecordCount()));
      Ovalith::CBasePtr<HVServices::IGroups> groups;
      if (db->GetGroups(groups.Out()) == 0 && groups) {
        std::int64_t total = 0;
        // The groups line is the sum over these three types; a type whose count fails adds
        // nothing.
        for (std::int32_t type : {3, 4, 8}) {
          std::int64_t count = 0;
          if (groups->GetGroupCount(type, &count) == 0) total += count;
        }
        (void)report->SetDisplayString(kSyncInfoLocalGroups, std::to_wstring(total));
      }
      (void)report->SetDisplayString(kSyncInfoLocalGroupSets,
                                     std::to_wstring(_get_groupset_count()));
      if (_get_formatted_attachment_count(db.get(), text))
        (void)report->SetDisplayString(kSyncInfoLocalAttachments, text);
    }
    // A shared library shows its own name as the account, another library the stored user name.
    const bool shared = send_library_is_shared();
    const std::wstring account =
        shared ? libraryName : static_cast<const wchar_t*>(Common::Preferences::strSyncUserName);
    if (!account.empty()) (void)report->SetDisplayString(kSyncInfoAccount, account);
    if (refresh) {
      try {
        Refloom::SyncHelper::get_current_usage(m_pDetails.get(), progress);
      } catch (const Transfer::error& e) {
        // A cancel gives false. Other failures give true but end here, so the report goes out
        // without online figures, limits and permission.
        return e != kCancelled;
      } catch (...) {
        return true;
      }
    }
  }
  if (_get_formatted_number(Transfer::kReferenceCount, text))
    (void)report->SetDisplayString(kSyncInfoOnlineReferences, text);
  if (_get_formatted_number(Transfer::kGroupCount, text))
    (void)report->SetDisplayString(kSyncInfoOnlineGroups, text);
  if (_get_formatted_number(Transfer::kGroupSetCount, text))
    (void)report->SetDisplayString(kSyncInfoOnlineGroupSets, text);
  // Both figures share one line, which is set even if one is missing: files is then empty, while
  // size falls back to the text for an unknown value.
  std::wstring files, size;
  (void)_get_formatted_number(Transfer::kResourceCount, files);
  (void)_get_formatted_size(Transfer::akResourceByteCount, size);
  (void)report->SetDisplayString(kSyncInfoOnlineAttachments, files + L" (" + size + L")");
  const struct {
    std::int64_t item;
    const wchar_t* limit;
    const wchar_t* remaining;
  } limits[] = {
      {kSyncInfoReferenceLimit, Transfer::kReferenceLimit, Transfer::kReferenceCountRemaining},
      {kSyncInfoGroupLimit, Transfer::kGroupLimit, Transfer::kGroupCountRemaining},
      {kSyncInfoGroupSetLimit, Transfer::kGroupSetLimit, Transfer::kGroupSetCountRemaining},
  };
  for (const auto& row : limits) {
    std::wstring limit, remaining;
    // A limit line needs both the limit and what remains of it; if either is missing, the row is
    // skipped.
    if (_get_formatted_number(row.limit, limit) &&
        _get_formatted_number(row.remaining, remaining) &&
        _get_formatted_limits(limit, remaining, text))
      (void)report->SetDisplayString(row.item, text);
  }
  std::wstring unlimitedText;
  std::int64_t unlimited = 0;
  // Storage counts as unlimited only if the value reads as a whole number other than 0. A missing
  // or unreadable value falls through to the byte limits.
  if (Transfer::GetString(*m_pDetails, Transfer::kIsResourceStorageUnlimited, unlimitedText) ==
          Transfer::errNone &&
      readNumber(unlimitedText, unlimited) && unlimited != 0) {
    (void)report->SetDisplayString(kSyncInfoStorageLimit, load_string(IDS_SYNC_STATUS_UNLIMITED));
  } else {
    std::wstring limit, remaining;
    if (_get_formatted_size(Transfer::akResourceByteLimit, limit) &&
        _get_formatted_size(Transfer::akResourceByteCountRemaining, remaining) &&
        _get_formatted_limits(limit, remaining, text))
      (void)report->SetDisplayString(kSyncInfoStorageLimit, text);
  }
  std::wstring permission;
  // Only a shared library has a permission text: 0 gives read and write, another number gives read
  // only. Otherwise the line is set with empty text.
  if (send_library_is_shared()) {
    std::wstring readOnly;
    std::int64_t value = 0;
    if (Transfer::GetString(*m_pDetails, Transfer::kReadOnly, readOnly) == Transfer::errNone &&
        readNumber(readOnly, value))
      permission = load_string(value != 0 ? IDS_READ : IDS_READWRITE);
  }
  (void)report->SetDisplayString(kSyncInfoPermission, permission);
  return true;
}

// m_lastSyncTime is in milliseconds, hence the division by 1000; 0 or less means no sync yet and
// gives the text for never.
bool CSyncController::_get_formatted_time(std::wstring& text) {
  text.clear();
  if (m_lastSyncTime <= 0) {
    text = load_string(IDS_SYNC_STATUS_NEVER);
    return !text.empty();
  }
  const std::time_t seconds = static_cast<std::time_t>(m_lastSyncTime / 1000);
  std::tm local{};
  if (!localtime_r(&seconds, &local)) return false;
  char buffer[81] = {};
  // strftime gives 0 when the text doesn't fit the 81 bytes; the method then returns false and the
  // caller leaves the line out.
  if (std::strftime(buffer, sizeof buffer, "%A, %B %d, %Y at %X %p %z", &local) == 0) return false;
  text = pf::utf8ToWideReplacing(buffer);
  return !text.empty();
}

// Picks the text from the two change counts. A negative count means that side isn't known: 3 local
// changes and 0 on the server give local changes, but 3 and -1 match no case and stay unknown.
bool CSyncController::_get_formatted_sync_status(std::wstring& text) {
  const long local = _count_local_changes(true);
  const std::int64_t server = _count_server_changes();
  std::int64_t id = IDS_SYNC_STATUS_UNKNOWN;
  if (local == 0 && server == 0)
    id = IDS_SYNC_STATUS_IN_SYNC;
  else if (local > 0 && server > 0)
    id = IDS_SYNC_STATUS_BOTH_HAVE_CHANGES;
  else if (local > 0 && server >= 0)
    id = IDS_SYNC_STATUS_LOCAL_CHANGES;
  else if (server > 0 && local >= 0)
    id = IDS_SYNC_STATUS_WEB_CHANGES;
  text = load_string(id);
  if (text.empty()) text = load_string(IDS_SYNC_STATUS_UNKNOWN);
  return !text.empty();
}

// Subtracts the number stored under 17.1 from the server's update count: 120 against a stored 115
// gives 5. If the details have no update count, 0 is used, so the result can be -115, which
// _get_formatted_sync_status reports as unknown.
std::int64_t CSyncController::_count_server_changes() {
  std::string count;
  std::int64_t updateCount = 0;
  if (Transfer::GetString(*m_pDetails, Transfer::akSyncUpdateCount, count) == Transfer::errNone)
    updateCount = std::strtoll(count.c_str(), nullptr, 10);
  return updateCount - m_pUsnContainer->GetUSN(L"17.1");
}

// Code 0 means no limit was hit and gives false, so the report gets no such line and its status
// isn't raised. A code outside 10001 to 10004 gets the unknown limit text.
bool CSyncController::_get_formatted_limit_error(std::wstring& text) {
  text.clear();
  const int code = Common::Preferences::nSyncFatalLimitCode;
  if (code == 0) return false;
  const std::int64_t id = code == 10001   ? IDS_SYNC_STATUS_LIMIT_ERROR
                          : code == 10002 ? IDS_SYNC_STATUS_LIMIT_REFS
                          : code == 10003 ? IDS_SYNC_STATUS_LIMIT_GROUPS
                          : code == 10004 ? IDS_SYNC_STATUS_LIMIT_FILES
                                          : IDS_SYNC_STATUS_LIMIT_UNKNOWN;
  text = load_string(id);
  if (text.empty()) text = load_string(IDS_SYNC_STATUS_LIMIT_ERROR);
  return !text.empty();
}

bool CSyncController::_get_formatted_attachment_count(HVServices::IDatabase* db,
                                                      std::wstring& text) {
  text = std::to_wstring(countAttachments(db));
  return true;
}

// Clears the text first, because the caller reuses one buffer for several lines and a failed read
// must not leave the previous figure in it.
bool CSyncController::_get_formatted_number(const wchar_t* key, std::wstring& text) {
  text.clear();
  return Transfer::GetString(*m_pDetails, key, text) == Transfer::errNone;
}

bool CSyncController::_get_formatted_size(const char* key, std::wstring& text) {
  text.clear();
  std::string value;
  if (Transfer::GetString(*m_pDetails, key, value) != Transfer::errNone || value.empty()) {
    text = load_string(IDS_SYNC_STATUS_UNKNOWN);
    return !text.empty();
  }
  const std::int64_t bytes = std::strtoll(value.c_str(), nullptr, 10);
  char buffer[260] = {};
  // Single precision, as the view has always shown sizes.
  const float n = static_cast<float>(bytes);
  if (bytes < 1)
    std::snprintf(buffer, sizeof buffer, "0");
  else if (bytes <= 0xFFFFF)
    std::snprintf(buffer, sizeof buffer, "%.0f KB", static_cast<double>(n * 0x1p-10f));
  else if (bytes < (std::int64_t{1} << 30))
    std::snprintf(buffer, sizeof buffer, "%.2f MB", static_cast<double>(n * 0x1p-20f));
  else
    std::snprintf(buffer, sizeof buffer, "%.2f GB", static_cast<double>(n * 0x1p-30f));
  text = pf::utf8ToWideReplacing(buffer);
  return !text.empty();
}

// Puts the limit in place of %1 and the remainder in place of %2 in the loaded text. An empty text
// or a failed replacement gives false, and the caller leaves the line out.
bool CSyncController::_get_formatted_limits(const std::wstring& limit,
                                            const std::wstring& remaining, std::wstring& text) {
  text = load_string(IDS_SYNC_STATUS_LIMITS);
  return !text.empty() && replace_placeholder(L"%1", limit, text) &&
         replace_placeholder(L"%2", remaining, text);
}
