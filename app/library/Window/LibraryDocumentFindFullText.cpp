// Find Full Text for a library's references: starting, the queue's limit, queueing and
// cancelling. The searches themselves run in the scheduler (CFindFullTextTasks).
#include <optional>

#include "HVServices/IString.h"
#include "HVServices/ResultCodes.h"
#include "app/core/Application/OpenLibraries.h"
#include "app/core/Common/Text/LocalString.h"
#include "app/core/Records/OZRecord.h"
#include "app/core/Window/OZBasicAlert.h"
#include "app/library/FindFullText/CFindFullTextTasks.h"
#include "app/library/FindFullText/CFullTextRecsHelper.h"
#include "app/library/Window/LibraryDocument.h"
#include "pf/UserDefaults.h"

// The helper is made on the first search and then kept, so later searches share one sink. Other
// methods test m_pFulltextRecs itself, which avoids creating a helper just to cancel or ask about
// a search.
CFullTextRecsHelper* LibraryDocument::fullTextRecs() {
  if (!m_pFulltextRecs) m_pFulltextRecs = std::make_shared<CFullTextRecsHelper>();
  return m_pFulltextRecs.get();
}

HVServices::HVResult LibraryDocument::startFindFullText(IRecordList* records) {
  return startFindFullText_bFailIfSessionExists(records, true);
}

// kErrGeneric comes back only for a session that already exists. The other outcomes give 0,
// including a null or empty list, a read-only library and failed authentication, so 0 does not
// prove that a search began.
HVServices::HVResult LibraryDocument::startFindFullText_bFailIfSessionExists(
    IRecordList* records, bool failIfSessionExists) {
  if (failIfSessionExists && CFindFullTextTasks::GetSessionSettings().SessionExists())
    return HVServices::kErrGeneric;
  // Authentication is checked last, so it is not attempted when there is nothing to search.
  if (records && !std::as_const(*this).IsReadOnly() && records->GetCount() > 0 &&
      CFindFullTextTasks::CheckAuthentication(true))
    FindFullTextCopyrightAlertConfirmed(records);
  return 0;
}

void LibraryDocument::FindFullTextCopyrightAlertConfirmed(IRecordList* records) {
  if (!records || records->GetCount() <= 0) return;
  const std::int64_t count = records->GetCount();
  // The number of records beyond the limit: with 120 asked for and 20 over, 100 fit.
  const std::int64_t over = CFindFullTextTasks::WillExceedMaxRecordLimit(count);
  if (over == 0) {
    FindFullText(records);
    return;
  }
  const std::int64_t limit = CFindFullTextTasks::GetMaxRecordLimit();
  if (OZBasicAlert(Common::localized("IDS_FINDFULLTEXT_LIMIT_PRIMARYTEXT"),
                   pf::String::format(Common::localized("IDS_FINDFULLTEXT_LIMIT_SECONDARYTEXT"),
                                      static_cast<long long>(limit), static_cast<long long>(limit)),
                   Common::localized("Continue"), Common::localized("Cancel"), std::nullopt) != 1)
    return;
  // The first ones that fit are searched; the others are dropped.
  const std::int64_t fit = count - over;
  Ovalith::CBasePtr<HVServices::IRecordList> first;
  // When as many are over as were asked for, nothing fits and the request ends here even after
  // Continue.
  if (fit <= 0 || !m_dbList || m_dbList->CreateRecordList(first.Out()) != 0 || !first) return;
  // A key that can't be read is skipped without a later record taking its place, so fewer than the
  // fitting number may be queued.
  for (std::int64_t i = 0; i < fit; ++i) {
    Ovalith::CBasePtr<HVServices::IString> key;
    if (records->GetRecordKey(i, key.Out()) == 0 && key && key->c_str())
      (void)first->AddRecordKey(key->c_str());
  }
  FindFullText(first.get());
}

void LibraryDocument::FindFullText(IRecordList* records) {
  if (!records || records->GetCount() <= 0) return;
  CFullTextRecsHelper* sink = fullTextRecs();
  sink->AddToSearchAutogroup(records);
  CFindFullTextTasks::AddRecords(sink, records);
}

// The tasks are cancelled before the sink is told that it is complete. The helper stays for the
// next search.
void LibraryDocument::CancelFindFullText(bool) {
  if (!m_pFulltextRecs) return;
  CFindFullTextTasks::CancelTasksForSink(m_pFulltextRecs.get());
  m_pFulltextRecs->OnComplete();
}

bool LibraryDocument::AttachUrl_url_skipIfAlreadyAttached(const char* recordID,
                                                          const std::wstring& url,
                                                          bool skipIfAlreadyAttached) {
  Ovalith::CBasePtr<HVServices::IDatabase> database = getUserDatabase();
  if (!database || !recordID || !*recordID) return false;
  // The window's rows are what the user will store: the URL goes there, not under them.
  if (LibraryReferenceWindow* window = getOpenRefWinCon(recordID))
    return window->doAttachUrl_skipIfAlreadyAttached(url, skipIfAlreadyAttached);
  try {
    OZRecord record;
    LoadXML(database.get(), recordID, record);
    // A false answer ends the call before anything is stored, so the library and the views stay as
    // they were.
    if (!CFindFullTextTasks::UpdateUrlField(record, url, skipIfAlreadyAttached)) return false;
    const bool terms =
        pf::UserDefaults::standard().integerForKey("termsUpdateDuringDataEntry") != 0;
    (void)StoreXML(database.get(), recordID, record, terms);
    UpdatePDFTextCache(database.get(), recordID, true);
  } catch (std::int16_t) {
    return false;  // the engine's message is queued
  }
  // This path wrote to the library itself and not to a window's rows, so the list and the quick
  // editor have to catch up.
  reloadData();
  UpdateQuickEdit(false);
  return true;
}
