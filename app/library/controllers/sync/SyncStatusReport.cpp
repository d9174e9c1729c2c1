/*
 * Fills a settings object with display lines about a library and its sync account, drawn from the
 * preferences, the local database, the session and the session's transfer bag. Populate sets the
 * order: last sync time, an optional authorize and state request, the local lines, an optional
 * usage request, then the account's figures. The requests work on the same bag that the line
 * helpers read, so they have to run before the lines that depend on them. Without a refresh the
 * same helpers show what the bag already holds.
 */
#include "app/library/controllers/sync/SyncStatusReport.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "HVServices/FieldIds.h"
#include "HVServices/IGroups.h"
#include "HVServices/IRecordList.h"
#include "HVServices/IString.h"
#include "app/core/Controllers/BusWire.h"
#include "app/core/Controllers/MessageCodes.h"
#include "app/core/Records/OZRecord.h"
#include "app/core/Services/EngineServices.h"
#include "app/library/controllers/CLibraryCoreController.h"
#include "app/library/controllers/sync/ISyncSettingsImp.h"
#include "app/library/controllers/sync/SyncAccountState.h"
#include "app/library/controllers/sync/SyncGroups.h"
#include "app/library/controllers/sync/SyncLibrary.h"
#include "app/library/controllers/sync/SyncSender.h"
#include "app/library/controllers/sync/SyncSession.h"
#include "app/library/controllers/sync/SyncTexts.h"
#include "app/sync/Sync/SyncHelper.h"
#include "app/sync/SyncUsnContainer.h"
#include "foundation/Common/CaughtFailure.h"
#include "foundation/Common/Preferences.h"
#include "pf/TextConversion.h"

namespace {

using namespace Controller;

// The kinds of group the report counts: custom, smart and combined.
constexpr std::int32_t kReportedGroupKinds[] = {3, 4, 8};

// The stored files (one per line of the attachments field) and figures of the library.
std::int64_t reportAttachments(HVServices::IDatabase* db) {
  Ovalith::CBasePtr<HVServices::IRecordList> all;
  // No database, or a list that cannot be had, counts as 0 files. Otherwise each record with a
  // readable key is loaded in full, so the cost grows with the library.
  if (!db || db->GetAllRecords(all.Out()) != 0 || !all) return 0;
  std::int64_t count = 0;
  for (std::int64_t i = 0; i < all->GetCount(); ++i) {
    Ovalith::CBasePtr<HVServices::IString> key;
    if (all->GetRecordKey(i, key.Out()) != 0 || !key) continue;
    OZRecord record;
    LoadXML(db, key->c_str(), record);
    const std::wstring links = record.GetField(HVServices::Fields::kFileAttachments).text;
    // For "a.pdf\r\nb.pdf" the ends found are 5, 6 and 12: the empty piece between \r and \n is
    // not counted, giving 2. The min matters on the last line, where npos + 1 would wrap to 0 and
    // start the scan again.
    for (std::size_t at = 0; at < links.size();) {
      const std::size_t end = std::min(links.find_first_of(L"\r\n", at), links.size());
      if (end > at) ++count;
      at = end + 1;
    }
    if (!record.GetField(HVServices::Fields::kFigure).text.empty()) ++count;
  }
  return count;
}

// A number stored as text, or nothing.
bool reportNumber(const std::wstring& text, std::int64_t& value) {
  // An empty text must be refused here, since the parse below would accept it as 0. The whole text
  // has to be a number: "12" passes, "12 GB" fails although value is already 12, so callers use
  // value only on true.
  if (text.empty()) return false;
  wchar_t* end = nullptr;
  value = std::wcstoll(text.c_str(), &end, 10);
  return end && *end == L'\0';
}

std::wstring reportPreference(const wchar_t* value) {
  // A wstring cannot be built from a null pointer, so null becomes an empty text.
  return value ? value : L"";
}

}  // namespace

bool SyncStatusReport::Populate(ISettings* settings, bool refresh) {
  auto* report = dynamic_cast<Report*>(settings);
  if (!report) return false;
  Ovalith::CBasePtr<Report> hold(report);
  std::wstring text;
  // Set before the server is asked, so this line is there even when the refresh is cancelled.
  if (LastSync(text)) (void)report->SetDisplayString(kSyncInfoLastSync, text);
  HVServices::IProgress* progress = GetProgressService();
  if (refresh) {
    try {
      Refloom::SyncHelper::do_authorize(m_session.Bag(), progress);
      Refloom::SyncHelper::get_sync_state(m_session.Bag(), progress);
    } catch (const Transfer::error& e) {
      // Only a cancel ends the report. Other transfer errors pass without a log entry, and the
      // lines below are built from what the bag holds.
      if (e == Transfer::errCancelled) return false;
    } catch (...) {
      // The report shows what is known without the server.
      Common::LogCaught();
    }
  }
  std::wstring libraryName;
  local(*report, libraryName);
  const bool shared = m_library.Controller().send_library_is_shared();
  // A shared library shows its display name as the account, so local() has to fill libraryName
  // first.
  const std::wstring user =
      shared ? libraryName
             : reportPreference(static_cast<const wchar_t*>(Common::Preferences::strSyncUserName));
  if (!user.empty()) (void)report->SetDisplayString(kSyncInfoAccount, user);
  if (refresh) {
    try {
      Refloom::SyncHelper::get_current_usage(m_session.Bag(), progress);
    } catch (const Transfer::error& e) {
      // Returning here on other errors skips account(), so a failed usage request leaves the
      // account lines unset while the local ones stay.
      return e != Transfer::errCancelled;
    } catch (...) {
      // The account's figures stay unknown.
      Common::LogCaught();
      return true;
    }
  }
  account(*report);
  return true;
}

void SyncStatusReport::local(Report& report, std::wstring& libraryName) {
  std::wstring text;
  if (Status(text)) (void)report.SetDisplayString(kSyncInfoStatus, text);
  const std::wstring error =
      reportPreference(static_cast<const wchar_t*>(Common::Preferences::strSyncLastError));
  // The message is reported only together with an error code, and only its first line; a message
  // without a line break is kept whole.
  if (!error.empty()) {
    (void)report.SetDisplayString(kSyncInfoErrorCode, error);
    std::wstring message =
        reportPreference(static_cast<const wchar_t*>(Common::Preferences::strSyncLastErrorMessage));
    message = message.substr(0, message.find_first_of(L"\r\n"));
    (void)report.SetDisplayString(kSyncInfoErrorMessage, message);
  }
  if (LimitError(text)) (void)report.SetDisplayString(kSyncInfoLimitError, text);
  // The window gets the address of libraryName to fill. The result is ignored because an empty
  // name already means there is no line to set.
  ParameterVector named{Wire::Word(&libraryName)};
  (void)m_library.Send(WindowMsg::kDisplayName, &named);
  if (!libraryName.empty()) (void)report.SetDisplayString(kSyncInfoLibraryName, libraryName);
  SyncLibrary::DatabasePtr db;
  // Without a database the counts below are left out, but the status, error and name lines are
  // already set.
  if (!m_library.Controller().send_get_user_database(db)) return;
  (void)report.SetDisplayString(kSyncInfoLocalReferences, std::to_wstring(db->GetRecordCount()));
  Ovalith::CBasePtr<HVServices::IGroups> groups;
  if (db->GetGroups(groups.Out()) == 0 && groups) {
    std::int64_t total = 0;
    for (std::int32_t type : kReportedGroupKinds) {
      std::int64_t count = 0;
      // A kind whose count fails adds nothing to the total.
      if (groups->GetGroupCount(type, &count) == 0) total += count;
    }
    (void)report.SetDisplayString(kSyncInfoLocalGroups, std::to_wstring(total));
  }
  (void)report.SetDisplayString(kSyncInfoLocalGroupSets, std::to_wstring(m_groups.SetCount()));
  (void)report.SetDisplayString(kSyncInfoLocalAttachments,
                                std::to_wstring(reportAttachments(db.get())));
}

void SyncStatusReport::account(Report& report) {
  std::wstring text;
  // A figure the bag does not give leaves its line out rather than showing 0.
  if (number(Transfer::kReferenceCount, text))
    (void)report.SetDisplayString(kSyncInfoOnlineReferences, text);
  if (number(Transfer::kGroupCount, text))
    (void)report.SetDisplayString(kSyncInfoOnlineGroups, text);
  if (number(Transfer::kGroupSetCount, text))
    (void)report.SetDisplayString(kSyncInfoOnlineGroupSets, text);
  // Both parts go into one line: 12 files and 3670016 bytes read "12 (3.50 MB)".
  std::wstring files, size;
  (void)number(Transfer::kResourceCount, files);
  (void)Size(Transfer::akResourceByteCount, size);
  (void)report.SetDisplayString(kSyncInfoOnlineAttachments, files + L" (" + size + L")");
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
    // The row is left out unless both of its numbers are in the bag.
    if (number(row.limit, limit) && number(row.remaining, remaining) &&
        Limits(limit, remaining, text))
      (void)report.SetDisplayString(row.item, text);
  }
  CLibraryCoreController& controller = m_library.Controller();
  Transfer::ITransferDetails* bag = m_session.Bag();
  std::wstring unlimitedText;
  std::int64_t unlimited = 0;
  // The flag counts as set only when it is a whole nonzero number; "0", a missing value or a word
  // leads to the limit below.
  if (Transfer::GetString(*bag, Transfer::kIsResourceStorageUnlimited, unlimitedText) ==
          Transfer::errNone &&
      reportNumber(unlimitedText, unlimited) && unlimited != 0) {
    (void)report.SetDisplayString(kSyncInfoStorageLimit,
                                  controller.load_string(SyncText::kStatusUnlimited));
  } else {
    std::wstring limit, remaining;
    // Unlike the rows above, a missing size does not drop the line: Size then gives the "unknown"
    // text and still returns true.
    if (Size(Transfer::akResourceByteLimit, limit) &&
        Size(Transfer::akResourceByteCountRemaining, remaining) && Limits(limit, remaining, text))
      (void)report.SetDisplayString(kSyncInfoStorageLimit, text);
  }
  // Stays empty for a library that is not shared or whose flag cannot be read, and is reported
  // even so.
  std::wstring permission;
  if (controller.send_library_is_shared()) {
    std::wstring readOnly;
    std::int64_t value = 0;
    if (Transfer::GetString(*bag, Transfer::kReadOnly, readOnly) == Transfer::errNone &&
        reportNumber(readOnly, value))
      permission = controller.load_string(value != 0 ? SyncText::kReadOnly : SyncText::kReadWrite);
  }
  (void)report.SetDisplayString(kSyncInfoPermission, permission);
}

bool SyncStatusReport::LastSync(std::wstring& text) {
  text.clear();
  // Zero or less means no sync has been recorded.
  if (m_session.lastSyncTime <= 0) {
    text = m_library.Controller().load_string(SyncText::kStatusNever);
    return !text.empty();
  }
  // The session keeps milliseconds and localtime_r takes seconds: 1700000000000 becomes
  // 1700000000.
  const std::time_t seconds = static_cast<std::time_t>(m_session.lastSyncTime / 1000);
  std::tm local{};
  if (!localtime_r(&seconds, &local)) return false;
  char buffer[81] = {};
  // strftime returns 0 when the date and its terminator do not fit the buffer, whose content is
  // then undefined.
  if (std::strftime(buffer, sizeof buffer, "%A, %B %d, %Y at %X %p %z", &local) == 0) return false;
  text = pf::utf8ToWideReplacing(buffer);
  return !text.empty();
}

// Picks the line from two counts, where a negative one means it is not known. Local 3 and server 0
// gives local changes, 3 and 2 gives both, and 3 and -2 matches no case and stays unknown.
bool SyncStatusReport::Status(std::wstring& text) {
  const long local = m_sender.CountLocalChanges(true);
  const std::int64_t server = ServerChanges();
  std::int64_t id = SyncText::kStatusUnknown;
  if (local == 0 && server == 0)
    id = SyncText::kStatusInSync;
  else if (local > 0 && server > 0)
    id = SyncText::kStatusBothHaveChanges;
  else if (local > 0 && server >= 0)
    id = SyncText::kStatusLocalChanges;
  else if (server > 0 && local >= 0)
    id = SyncText::kStatusWebChanges;
  CLibraryCoreController& controller = m_library.Controller();
  text = controller.load_string(id);
  if (text.empty()) text = controller.load_string(SyncText::kStatusUnknown);
  return !text.empty();
}

std::int64_t SyncStatusReport::ServerChanges() {
  std::string count;
  std::int64_t updateCount = 0;
  // A count that cannot be read stays 0, so with a USN of 40 the result is -40, which Status shows
  // as unknown. A count of 45 would give 5.
  if (Transfer::GetString(*m_session.Bag(), Transfer::akSyncUpdateCount, count) ==
      Transfer::errNone)
    updateCount = std::strtoll(count.c_str(), nullptr, 10);
  return updateCount - m_session.Usns().GetUSN(SyncUsnContainer::kGroups);
}

bool SyncStatusReport::LimitError(std::wstring& text) {
  text.clear();
  const int code = Common::Preferences::nSyncFatalLimitCode;
  if (code == SyncAccountState::kLimitNone) return false;
  // A code outside the listed ones gets the "unknown limit" text.
  const std::int64_t id = code == SyncAccountState::kLimitReached ? SyncText::kStatusLimitError
                          : code == SyncAccountState::kLimitReferences
                              ? SyncText::kStatusLimitReferences
                          : code == SyncAccountState::kLimitGroups ? SyncText::kStatusLimitGroups
                          : code == SyncAccountState::kLimitFiles  ? SyncText::kStatusLimitFiles
                                                                   : SyncText::kStatusLimitUnknown;
  CLibraryCoreController& controller = m_library.Controller();
  text = controller.load_string(id);
  // The general limit text stands in when the specific one cannot be loaded.
  if (text.empty()) text = controller.load_string(SyncText::kStatusLimitError);
  return !text.empty();
}

bool SyncStatusReport::number(const wchar_t* key, std::wstring& text) {
  // Cleared first because account() uses the file count without checking the result.
  text.clear();
  return Transfer::GetString(*m_session.Bag(), key, text) == Transfer::errNone;
}

bool SyncStatusReport::Size(const char* key, std::wstring& text) {
  text.clear();
  std::string value;
  // A missing size is shown as "unknown" and returns true as long as that text loads, so callers
  // cannot tell it from a real size.
  if (Transfer::GetString(*m_session.Bag(), key, value) != Transfer::errNone || value.empty()) {
    text = m_library.Controller().load_string(SyncText::kStatusUnknown);
    return !text.empty();
  }
  const std::int64_t bytes = std::strtoll(value.c_str(), nullptr, 10);
  char buffer[260] = {};
  // Single precision, as the view has always shown sizes.
  const float n = static_cast<float>(bytes);
  // The unit is chosen from the exact byte count, the figure from the rounded float. 1536 gives "2
  // KB", 1048575 gives "1024 KB" and 1048576 gives "1.00 MB"; 1073741823 rounds up as a float and
  // gives "1024.00 MB". Text that is not a number parses as 0 and shows "0".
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

bool SyncStatusReport::Limits(const std::wstring& limit, const std::wstring& remaining,
                              std::wstring& text) {
  text = m_library.Controller().load_string(SyncText::kStatusLimits);
  // The limit goes in for %1, then the remaining amount for %2. On false the text may be half
  // filled, so callers use it only on true.
  return !text.empty() && CLibraryCoreController::replace_placeholder(L"%1", limit, text) &&
         CLibraryCoreController::replace_placeholder(L"%2", remaining, text);
}
