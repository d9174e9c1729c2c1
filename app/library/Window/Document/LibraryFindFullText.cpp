/*
 * Searches for the full text of a library's references and stores what is found. A request passes
 * the checks in start and then the record limit, where the user may agree to a shorter list,
 * before queue hands it to CFindFullTextTasks under this library's one sink. Group changes come
 * back through NotifyGroups, which keeps the two counters behind the status line and passes each
 * change on to the window's controllers. Found URLs and files go into the record's open reference
 * window if there is one, otherwise straight into the stored record, after which the list and the
 * quick edit panel are refreshed.
 */
#include "app/library/Window/Document/LibraryFindFullText.h"

#include <algorithm>
#include <filesystem>
#include <optional>

#include "HVServices/FieldIds.h"
#include "HVServices/IString.h"
#include "HVServices/ResultCodes.h"
#include "Refloom/IRecordListExtension.h"
#include "app/core/Application/OpenLibraries.h"
#include "app/core/Common/Text/LocalString.h"
#include "app/core/Controllers/BusMessages.h"
#include "app/core/Controllers/MessageCodes.h"
#include "app/core/Records/OZRecord.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/Services/FailOnError.h"
#include "app/core/Window/OZBasicAlert.h"
#include "app/library/Window/Document/LibraryDocument.h"
#include "app/library/Window/Document/OZStatusView.h"
#include "app/references/FindFullText/CFindFullTextTasks.h"
#include "app/references/FindFullText/CFullTextRecsHelper.h"
#include "app/references/SharedRecords/CPdfFieldHelper.h"
#include "app/references/SharedRecords/PdfAutoRename.h"
#include "foundation/Common/CStyledString.h"
#include "pf/UserDefaults.h"
#include "pf/ui/Button.h"

// Made at the first request and kept from then on. Tasks are queued, looked up and cancelled by
// this pointer, so a new helper in the middle of a search would lose touch with the tasks already
// queued. m_sink stays the owner; callers only borrow.
CFullTextRecsHelper* LibraryFindFullText::sink() {
  if (!m_sink) m_sink = std::make_shared<CFullTextRecsHelper>(this);
  return m_sink.get();
}

void LibraryFindFullText::NotifyGroups(std::int64_t code, std::vector<std::int64_t>& params) {
  showProgress(code, params);
  (void)m_document.sendControllerNotification_pParams_bDefer(code, &params, false);
}

// Follows the searching group only. Adding 5 records gives "0 of 5"; 2 leaving the group gives "2
// of 5"; adding 3 more gives "2 of 8". The counters go back to zero when the whole group is
// removed, so a later search starts afresh.
void LibraryFindFullText::showProgress(std::int64_t code, const std::vector<std::int64_t>& params) {
  namespace W = Controller::WindowMsg;
  OZStatusView* status = m_document.statusLine();
  if (code == W::kRemoveFindFullTextGroup) {
    // This message holds just a group code, so it is read directly instead of being unpacked like
    // the others.
    if (params.size() != 1 || params[0] != CFullTextRecsHelper::kSearching) return;
    m_queued = m_finished = 0;
    if (status) status->endProgress();
    return;
  }
  std::optional<Controller::FindFullTextGroupMsg> msg =
      Controller::FindFullTextGroupMsg::Unpack(&params);
  if (!msg || !msg->list || msg->groupCode != CFullTextRecsHelper::kSearching) return;
  const long count = std::max<long>(0, msg->list->GetCount());
  if (code == W::kAddToFindFullTextGroup)
    m_queued += count;
  else if (code == W::kRemoveFromFindFullTextGroup)
    m_finished = std::min(m_queued, m_finished + count);
  else
    return;
  // The counters are already up to date at this point, so a status line that appears later shows
  // the right numbers.
  if (!status || m_queued == 0) return;
  status->beginProgress_nMax_strText(
      0, static_cast<double>(m_queued),
      pf::String::format(Common::localized("Finding full text: %ld of %ld references done"),
                         m_finished, m_queued));
  status->updateProgress(static_cast<double>(m_finished));
}

void LibraryFindFullText::startWithSelection() {
  Refloom::IRecordListExtension* lists = GetRecordListExtension();
  Ovalith::CBasePtr<HVServices::IRecordList> selected = m_document.GetSelectedRecordList();
  Ovalith::CBasePtr<HVServices::IRecordList> copy;
  if (!lists || !selected) return;
  try {
    // The search works on a copy, so it does not depend on the list that stands for the user's
    // selection. An engine error arrives as a 16-bit number and ends the request.
    HVServices::FailOnError(lists->Copy(selected.get(), copy.Out()));
  } catch (std::int16_t) {
    return;  // said
  }
  (void)start(copy.get(), true);
}

// An error comes back only when a session exists and the caller does not accept one. No records, a
// read-only library or a failed sign-in also return 0, so 0 does not mean that a search began. The
// sign-in is checked last, and so not at all when there is nothing to search.
HVServices::HVResult LibraryFindFullText::start(HVServices::IRecordList* records,
                                                bool failIfSessionExists) {
  if (failIfSessionExists && CFindFullTextTasks::GetSessionSettings().SessionExists())
    return HVServices::kErrGeneric;
  if (records && !std::as_const(m_document).IsReadOnly() && records->GetCount() > 0 &&
      CFindFullTextTasks::CheckAuthentication(true))
    FindFullTextCopyrightAlertConfirmed(records);
  return 0;
}

HVServices::HVResult LibraryFindFullText::startSession(
    HVServices::IRecordList* records, const char* openURLResolver, const char* authenticationURL,
    const char* ozWebServer, std::uint64_t searchServices, std::uint64_t searchServicesMask,
    HVServices::IFindFullTextCallback* callback, std::uint64_t testMode) {
  // The session has to exist before the records are queued, which is why start is then called with
  // false: with true it would refuse because of the very session opened here.
  if (!CFindFullTextTasks::StartFindFullTextSession(openURLResolver, authenticationURL, ozWebServer,
                                                    static_cast<unsigned long>(searchServices),
                                                    static_cast<unsigned long>(searchServicesMask),
                                                    callback, static_cast<unsigned long>(testMode)))
    return HVServices::kErrGeneric;
  (void)start(records, false);
  // Nothing queued (no references, a read-only library, a refused sign-in): the engine still
  // hears that its session ended.
  if (!CFindFullTextTasks::HaveTasksForSink(sink())) CFindFullTextTasks::EndSessionWhenIdle();
  return 0;
}

void LibraryFindFullText::FindFullTextCopyrightAlertConfirmed(HVServices::IRecordList* records) {
  if (!records || records->GetCount() <= 0) return;
  // The answer is the number of records above the limit, so 0 means that all fit and no question
  // is needed.
  if (CFindFullTextTasks::WillExceedMaxRecordLimit(records->GetCount()) == 0) {
    queue(records);
    return;
  }
  // The list is held until the answer comes.
  Ovalith::CBasePtr<HVServices::IRecordList> kept(records);
  pf::Ref<pf::Alert> alert = MakeFindFullTextLimitAlert();
  // The alert runs modally and its answer is handled in the same statement, so the kept list
  // covers the whole wait.
  OnFindFullTextLimitAlertDidEnd_returnCode_contextInfo(alert.get(), alert->runModal(), kept.get());
}

pf::Ref<pf::Alert> LibraryFindFullText::MakeFindFullTextLimitAlert() {
  const long long limit = CFindFullTextTasks::GetMaxRecordLimit();
  auto alert = pf::make<pf::Alert>();
  // "Continue" is added before "Cancel", and the handler goes by the return code of the first
  // button; swapping the two would turn their meanings round.
  alert->setAlertStyle(pf::AlertStyle::Informational);
  (void)alert->addButtonWithTitle(Common::localized("Continue"));
  (void)alert->addButtonWithTitle(Common::localized("Cancel"));
  alert->setMessageText(Common::localized("IDS_FINDFULLTEXT_LIMIT_PRIMARYTEXT"));
  alert->setInformativeText(
      pf::String::format(Common::localized("IDS_FINDFULLTEXT_LIMIT_SECONDARYTEXT"), limit, limit));
  return alert;
}

void LibraryFindFullText::OnFindFullTextLimitAlertDidEnd_returnCode_contextInfo(
    pf::Alert*, long returnCode, HVServices::IRecordList* records) {
  // Only the first button's code goes on; any other answer drops the whole request.
  if (returnCode != 1000 || !records) return;
  const std::int64_t count = records->GetCount();
  // The first ones that fit are searched; the others are dropped.
  const std::int64_t fit = count - CFindFullTextTasks::WillExceedMaxRecordLimit(count);
  Ovalith::CBasePtr<HVServices::IRecordList> first;
  HVServices::IDatabaseList* databases = m_document.dbList();
  if (fit <= 0 || !databases || databases->CreateRecordList(first.Out()) != 0 || !first) return;
  for (std::int64_t i = 0; i < fit; ++i) {
    Ovalith::CBasePtr<HVServices::IString> key;
    // A key that can't be read is skipped, not replaced by a later one, so the new list may be
    // shorter than fit.
    if (records->GetRecordKey(i, key.Out()) == 0 && key && key->c_str())
      (void)first->AddRecordKey(key->c_str());
  }
  queue(first.get());
}

void LibraryFindFullText::queue(HVServices::IRecordList* records) {
  if (!records || records->GetCount() <= 0) return;
  CFullTextRecsHelper* recs = sink();
  // The records join the searching group before any task for them exists, so a task that ends
  // quickly finds its record already there.
  recs->AddToSearchAutogroup(records);
  CFindFullTextTasks::AddRecords(recs, records);
}

void LibraryFindFullText::cancel() {
  // Looks at the member rather than calling sink(), which would create a helper; without one
  // nothing was ever queued from here. The tasks are cancelled before the helper is told that the
  // search is complete.
  if (!m_sink) return;
  CFindFullTextTasks::CancelTasksForSink(m_sink.get());
  m_sink->OnComplete();
}

// Returns true only if the URL was taken. With a reference window open for the record, that
// window's answer is returned and nothing is stored here.
bool LibraryFindFullText::attachUrl(const char* recordID, const std::wstring& url,
                                    bool skipIfAlreadyAttached) {
  Ovalith::CBasePtr<HVServices::IDatabase> database = m_document.getUserDatabase();
  if (!database || !recordID || !*recordID) return false;
  // The window's rows are what the user will store: the URL goes there, not under them.
  if (LibraryReferenceWindow* window = m_document.getOpenRefWinCon(recordID))
    return window->doAttachUrl_skipIfAlreadyAttached(url, skipIfAlreadyAttached);
  try {
    OZRecord record;
    LoadXML(database.get(), recordID, record);
    // When the field is not changed the record is neither stored nor refreshed, and the caller
    // gets false.
    if (!CFindFullTextTasks::UpdateUrlField(record, url, skipIfAlreadyAttached)) return false;
    const bool terms =
        pf::UserDefaults::standard().integerForKey("termsUpdateDuringDataEntry") != 0;
    (void)StoreXML(database.get(), recordID, record, terms);
    // The cache is brought up to date only after the record is stored; if storing throws, this
    // step is skipped.
    UpdatePDFTextCache(database.get(), recordID, true);
  } catch (std::int16_t) {
    return false;  // the engine's message is queued
  }
  m_document.reloadData();
  m_document.UpdateQuickEdit(false);
  return true;
}

bool LibraryFindFullText::RecordExists(const std::string& recordId) {
  Ovalith::CBasePtr<HVServices::IDatabase> database = m_document.getUserDatabase();
  if (!database || recordId.empty()) return false;
  try {
    OZRecord record;
    // Loading the whole record is the test. Any engine error counts as "does not exist", even if
    // the record is there but can't be read.
    LoadXML(database.get(), recordId.c_str(), record);
    return true;
  } catch (std::int16_t) {
    return false;
  }
}

// Fills the record from the user's database. The query text is cleared first and stays empty on
// success too, so a caller must not expect a query from it.
bool LibraryFindFullText::LoadRecord(const std::string& recordId, OZRecord& record,
                                     std::string& queryText) {
  queryText.clear();
  Ovalith::CBasePtr<HVServices::IDatabase> database = m_document.getUserDatabase();
  if (!database) return false;
  try {
    LoadXML(database.get(), recordId.c_str(), record);
  } catch (std::int16_t) {
    return false;
  }
  return true;
}

bool LibraryFindFullText::attachFile(const char* recordID, const std::wstring& fileName,
                                     const std::wstring& url, const char* data, long length) {
  Ovalith::CBasePtr<HVServices::IDatabase> database = m_document.getUserDatabase();
  if (!database || !recordID || !*recordID || !data || length <= 0) return false;
  // The window's rows are what the user will store: the file joins them, copied into the
  // data folder at once as a dropped file is, and its source joins the URLs.
  // Named as the PDF handling preferences say.
  const Refloom::PdfAutoRename naming = Refloom::PdfAutoRename::FromPreferences();
  // The optional has to outlive the calls below, which receive a pointer into it, or null when the
  // preferences ask for no renaming.
  const std::optional<HVServices::IRecordAttachments::RenameOptions> rename = naming.options();
  if (LibraryReferenceWindow* window = m_document.getOpenRefWinCon(recordID))
    return window->doAttachFile_url_linkData_linkDataLength_renameOptions(
        fileName, url, data, length, rename ? &*rename : nullptr);
  try {
    OZRecord record;
    LoadXML(database.get(), recordID, record);
    CStyledString links = record.GetField(HVServices::Fields::kFileAttachments);
    CPdfFieldHelper helper(m_document.getPdfCollection(), links.text, nullptr);
    std::wstring stored;
    // If the file can't be added, the method returns before the changes are committed or the
    // record is stored, so the stored record keeps its old attachments.
    if (!helper.AppendLink(links, &record, fileName.c_str(), data, length, nullptr,
                           rename ? &*rename : nullptr, &stored))
      return false;
    // The field text with the new link is committed first, then set in the record, and the record
    // is stored last.
    helper.CommitChanges(links.text);
    record.SetField(HVServices::Fields::kFileAttachments, links);
    // The file may have been stored under another name than the one it came with; the name
    // actually used is noted, and the given one only if none was reported.
    CFindFullTextTasks::UpdateFulltextDownloadField(record, stored.empty() ? fileName : stored);
    // A source URL that is already there is not added twice. Unlike in attachUrl the result
    // doesn't matter, because the new file is reason enough to store the record.
    CFindFullTextTasks::UpdateUrlField(record, url, true);
    const bool terms =
        pf::UserDefaults::standard().integerForKey("termsUpdateDuringDataEntry") != 0;
    (void)StoreXML(database.get(), recordID, record, terms);
    UpdatePDFTextCache(database.get(), recordID, true);
  } catch (std::int16_t) {
    return false;  // the engine's message is queued
  }
  m_document.reloadData();
  m_document.UpdateQuickEdit(false);
  return true;
}
