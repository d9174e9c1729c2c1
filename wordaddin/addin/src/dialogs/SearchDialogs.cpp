/*
 * Runs three modal search dialogs, one for citations, one for resolving unformatted citations and
 * one for figures, each split into a data object and a window controller. The data object owns the
 * servers, the search text, the record set and the row cache; the controller holds a plain pointer
 * to it and shows its rows in a table. A search goes from the controller to DoSearch, on to the
 * chosen server, and returns through OnChangeRecordList and DisplayRecordSet, which selects a row
 * and so brings updateDialogControls up to date. Library and shutdown notifications enter on the
 * data side and take the same way back to the table. SaveDialogData finally copies the selected
 * records into the data object, so the record set must still be held at that point.
 */
#include "wordaddin/addin/src/dialogs/SearchDialogs.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "formats/link/AddinEventHandler.h"
#include "formats/wt/AddinPrefs.h"
#include "foundation/Common/CaughtFailure.h"
#include "mfc/AfxMessageBox.h"
#include "mfc/CUserException.h"
#include "pf/Notification.h"
#include "pf/NotificationCenter.h"
#include "pf/TextConversion.h"
#include "pf/ui/Menu.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/NibRegistry.h"
#include "pf/ui/PopUpButton.h"
#include "pf/ui/ProgressIndicator.h"
#include "pf/ui/ScrollView.h"
#include "pf/ui/SearchField.h"
#include "pf/ui/StackView.h"
#include "pf/ui/TextField.h"
#include "pf/ui/TextView.h"
#include "pf/ui/Window.h"
#include "wordaddin/addin/src/commands/COZWebServer.h"
#include "wordaddin/addin/src/commands/Commands.h"
#include "wordaddin/addin/src/dialogs/RetractionViews.h"
#include "wordaddin/dialogs/DialogBuilder.h"
#include "wordaddin/dialogs/DialogControls.h"
#include "wordaddin/dialogs/ReferencePreviewFormatter.h"
#include "wordaddin/dialogs/StyledTextConversion.h"
#include "wordaddin/document/IDocument.h"

namespace CocoaDialogs {

namespace {

constexpr const char* kLibraryDidChange = "PNWSLibraryDidChangeNotification";
constexpr const char* kShuttingDown = "PNWSOZShuttingDownSearchDlgNotification";
constexpr unsigned kMsgNothingFound = 22000;
constexpr unsigned kMsgNoSearchYet = 25025;
constexpr unsigned kMsgNoMatches = 25026;
constexpr int kSearchColumns = 5;

bool OnlineIsActive() {
  // Server ID 1 counts as the online source. The constructor then needs no second server, and
  // automatic refreshes after library changes are switched off.
  return WT::GetActiveServerID() == 1;
}

// Replaces the "%@" of a format by the text.
// Asks the result set; a failure (told already, or logged) answers false.
template <class Ask>
bool AskRecordSet(Ask&& ask) {
  try {
    ask();
    return true;
  } catch (CUserException* e) {
    // MFC throws this exception by pointer and the catcher owns it, so it has to be released here.
    // The other handlers for this type in the file follow the same rule.
    e->Delete();
  } catch (...) {
    Common::LogCaught();
  }
  return false;
}

pf::String FillFormat(const pf::String& format, const pf::String& text) {
  std::u16string out = format.units();
  // Only the first mark is replaced, and a format without one comes back unchanged. With "Library:
  // %@" and "Thesis" the mark is found at 9 and its two characters give way to the name.
  if (const std::size_t at = out.find(u"%@"); at != std::u16string::npos)
    out.replace(at, 2, text.units());
  return pf::String(out);
}

pf::String FillNumber(const pf::String& format, long n) {
  std::u16string out = format.units();
  const std::u16string number = pf::utf8ToUtf16Replacing(std::to_string(n));
  // The marks are tried in this order and the loop stops after one replacement, so a format shows
  // the number once. "%d References" with 12 matches at 0, loses two characters and becomes "12
  // References".
  for (const char16_t* mark : {u"%d", u"%ld", u"%@"})
    if (const std::size_t at = out.find(mark); at != std::u16string::npos) {
      out.replace(at, std::char_traits<char16_t>::length(mark), number);
      break;
    }
  return pf::String(out);
}

pf::String CommandText(unsigned id) {
  return ToNSString(WT::LoadCommandString(id));
}

}  // namespace

// ---- CSearchDlg

CSearchDlg::CSearchDlg(const CString& recentKey)
    : m_recentSearches(recentKey, CString(L"%.2d"), kRecentSearchCount) {
  // The online server is borrowed from one of two owners: the active server when that is already
  // online, otherwise a separate server kept in m_ownedOnlineServer. Searching starts on the
  // active one; the citation dialog may switch m_searchServer later.
  m_activeServer = WT::IServer::CreateInstance();
  if (OnlineIsActive()) {
    m_onlineServer = m_activeServer.get();
  } else {
    m_ownedOnlineServer = WT::CreateServer_OZWeb();
    m_onlineServer = m_ownedOnlineServer.get();
  }
  m_searchServer = m_activeServer.get();
  pf::NotificationCenter& center = pf::NotificationCenter::defaultCenter();
  // Both observers capture a raw this, so they must not outlive the dialog; the destructor drops
  // them first.
  m_libraryObserver = center.observe(kLibraryDidChange, {},
                                     [this](const pf::Notification&) { OnLibraryDidChange(); });
  m_shutdownObserver = center.observe(
      kShuttingDown, {}, [this](const pf::Notification&) { OnRefloomIsShuttingDown(); });
}

CSearchDlg::~CSearchDlg() {
  // Unsubscribing comes before the members are destroyed, so that no notification can start a
  // search or touch the record set of a half-destroyed object.
  m_libraryObserver = nullptr;
  m_shutdownObserver = nullptr;
}

SearchDialogController* CSearchDlg::Controller() const {
  // Gives null while no controller is set or when it is of another type, which is why callers test
  // the result before each use.
  return dynamic_cast<SearchDialogController*>(m_controller.get());
}

CSearchDlg::stProgressAnimation::stProgressAnimation(SearchDialogController* controller)
    : m_controller(controller) {
  // The indicator is tied to this object's lifetime: it starts here and stops in the destructor,
  // so the early returns and exceptions in DoSearch can't leave it running.
  if (m_controller) m_controller->startProgressAnimation();
}

CSearchDlg::stProgressAnimation::~stProgressAnimation() {
  if (m_controller) m_controller->stopProgressAnimation();
}

// userInitiated decides what an empty result means, and cachedOnly asks the source for its cached
// result. The outcome reaches the window through the controller, if there is one.
void CSearchDlg::DoSearch(bool userInitiated, bool cachedOnly) {
  try {
    stProgressAnimation animation(Controller());
    // MakeSearchSpec is supplied by the concrete dialog, which is how the same routine looks for
    // citations or figures.
    WT::SearchSpec spec = MakeSearchSpec(m_strSearch, cachedOnly ? 1 : 0);
    // Shared groups are searched with the online source's option 1.
    if (m_bSearchSharedGroups) spec.Option = 1;
    Ovalith::CBasePtr<WT::IDocument> document = WT::IDocument::GetActiveDocument();
    // Without an active document the server is given -1 in place of a document sink.
    const std::int32_t sink = document ? WT::PassDocumentSink(document.get()) : -1;
    if (!m_searchServer) {
      if (SearchDialogController* c = Controller()) c->EndModal(kDialogCancel);
      return;
    }
    std::shared_ptr<WT::IRecordSet> found = m_searchServer->Search(spec, sink);
    if (!found) {
      // The source refused the search: the dialog ends as cancelled.
      if (SearchDialogController* c = Controller()) c->EndModal(kDialogCancel);
      return;
    }
    // An automatic search accepts zero rows and shows an empty list. A user's search with zero
    // rows only brings a message: the earlier rows, the shared groups flag of the last search and
    // the recent list all stay as they were.
    if (found->GetCount() > 0 || !userInitiated) {
      // A search the program runs again (the library changed) keeps what the user chose: a
      // refresh that moved the choice to the first row would insert another reference.
      OnChangeRecordList(found, !userInitiated);
      // Records where the rows now on display came from. The switch in the window can change
      // afterwards without new rows arriving, so SaveDialogData marks citations from this flag and
      // not from the current switch.
      m_bLastSearchWasSharedGroups = m_bSearchSharedGroups;
      if (!m_strSearch.IsEmpty()) {
        // The text is added, then the list is written, and only then is the menu rebuilt, so that
        // both the stored list and the menu contain the new entry.
        m_recentSearches.Add(m_strSearch);
        m_recentSearches.WriteList();
      }
      if (SearchDialogController* c = Controller()) c->UpdateRecentSearches();
    } else {
      (void)WT::ShowMessage(kMsgNothingFound);
    }
  } catch (CUserException* e) {
    // Its thrower has told the user.
    e->Delete();
  } catch (...) {
    // The set is released before the display is cleared, because the table asks this object for
    // its row count while reloading and must get 0.
    m_recordSet.reset();
    if (SearchDialogController* c = Controller()) c->DisplayRecordSet(nullptr);
    m_bRefreshBlocked = false;
    WT::ReportCurrentException();
  }
}

void CSearchDlg::OnChangeRecordList(std::shared_ptr<WT::IRecordSet> set, bool keepSelection) {
  // The new set has to be stored first: DisplayRecordSet reloads the table, and the table reads
  // its count and rows back through m_recordSet.
  m_recordSet = std::move(set);
  if (SearchDialogController* c = Controller())
    c->DisplayRecordSet(m_recordSet.get(), keepSelection);
  // A newly delivered list ends the block that a shutdown notification put on automatic refreshes.
  m_bRefreshBlocked = false;
}

void CSearchDlg::OnLibraryDidChange() {
  // Only a list from the local library is refreshed by itself. Online and shared groups results
  // don't depend on the local library, and after a shutdown the refresh waits for a new list.
  if (OnlineIsActive() || m_bRefreshBlocked || m_bSearchSharedGroups) return;
  DoSearch(false, false);
}

void CSearchDlg::OnRefloomIsShuttingDown() {
  // The set is let go while the other side shuts down, and the table is emptied with it. The block
  // set below keeps a later library change from searching again at once.
  m_recordSet.reset();
  if (SearchDialogController* c = Controller()) c->DisplayRecordSet(nullptr);
  m_bRefreshBlocked = true;
}

void CSearchDlg::InitDefaultSearch() {
  // The stored list must be read before its first entry can stand in for a missing search text. A
  // text set beforehand by the caller wins.
  m_recentSearches.ReadList();
  if (m_strSearch.IsEmpty()) m_strSearch = m_recentSearches[0];
}

void CSearchDlg::RunDefaultSearch(int fromRecentList) {
  if (m_strSearch.IsEmpty()) return;
  if (!fromRecentList) {
    DoSearch(false, false);
    return;
  }
  // A text taken from the recent list was not asked for this time, so the online source or the
  // shared groups are only asked for their cached result; a local library gets a full search.
  DoSearch(false, OnlineIsActive() || m_bSearchSharedGroups);
  if (SearchDialogController* c = Controller()) c->SetResponderToSearchField();
}

int CSearchDlg::GetRowCount() {
  return m_recordSet ? m_recordSet->GetCount() : 0;
}

const WT::RecordSetRow& CSearchDlg::GetCachedRow(int row) {
  // Rows are fetched by range when the cache needs them, with the current row count as the limit.
  // The result refers to a cached row, and ClearCachedRows ends its life, so callers that go on to
  // make further calls mostly take a copy.
  return m_cachedRows.Get(row, GetRowCount(), [this](int first, int last) {
    return m_recordSet ? m_recordSet->GetRange(first, last) : std::vector<WT::RecordSetRow>();
  });
}

CString CSearchDlg::GetLibraryName(WT::RecordID id) {
  return m_recordSet ? m_recordSet->GetDatabase(id) : CString();
}

bool CSearchDlg::GetOneCitation(WT::RecordID id, WT::Citation& citation) {
  // Without a record set the answer is false and nothing is asked. The caller's citation is
  // assigned only when the request succeeds, and a failure is turned into false by AskRecordSet.
  return m_recordSet && AskRecordSet([&] { citation = m_recordSet->GetCitation(id); });
}

void CSearchDlg::GetRetractionInfo(WT::RecordID id, WT::RetractionInfo& info) {
  // With no record set the caller's info stays untouched, and exceptions from the set pass through
  // to the caller. GetPreview behaves alike.
  if (m_recordSet) info = m_recordSet->GetRetractionInfo(id);
}

void CSearchDlg::GetPreview(WT::RecordID id, std::vector<CStyledString>& lines) {
  if (m_recordSet) lines = m_recordSet->GetPreview(id);
}

bool CSearchDlg::GetOneFigure(WT::RecordID id, WT::Figure& figure) {
  return m_recordSet && AskRecordSet([&] { figure = m_recordSet->GetFigure(id); });
}

// ---- the three dialogs' data

CCitationSearchDlg::CCitationSearchDlg(unsigned long citationsInGroup)
    : CSearchDlg(CString(L"Recent Searches")), m_citationsInGroup(citationsInGroup) {}

pf::Ref<ModalDialogController> CCitationSearchDlg::CreateController() {
  return FindCitationDialogController::initCitationSearchDlgFromNib(this);
}

WT::SearchSpec CCitationSearchDlg::MakeSearchSpec(const CString& text, int cachedOnly) {
  WT::SearchSpec spec;
  spec.Text = text;
  // Kind 0 asks for citations, while the figure dialog sends 1. DoSearch may still raise Option to
  // 1 after this returns.
  spec.Kind = 0;
  spec.Option = 0;
  spec.UseCachedResult = cachedOnly;
  return spec;
}

CResolveUnformattedDlg::CResolveUnformattedDlg(int citationsInGroup)
    : CCitationSearchDlg(static_cast<unsigned long>(std::max(0, citationsInGroup))) {}

pf::Ref<ModalDialogController> CResolveUnformattedDlg::CreateController() {
  return ResolveUnformattedDialogController::initResolveUnformattedDlgFromNib(this);
}

CStyledString CResolveUnformattedDlg::GetExampleText() const {
  // The context is cut at its first two line breaks into the text before, the cited text and the
  // text after. For "See\nSmith\nhere" the breaks are at 3 and 9, so the cited part starts at 4
  // and is 9 - 3 - 1 = 5 characters long.
  const std::wstring context(m_strContext.View());
  const std::size_t first = context.find(L'\n');
  // Without any line break the whole context counts as the text before. With just one, everything
  // behind it is the cited text and nothing follows; further breaks stay inside the last part.
  const std::size_t second = first == std::wstring::npos ? first : context.find(L'\n', first + 1);
  const std::wstring before = context.substr(0, first);
  const std::wstring cited =
      first == std::wstring::npos
          ? std::wstring()
          : context.substr(first + 1,
                           second == std::wstring::npos ? std::wstring::npos : second - first - 1);
  const std::wstring after =
      second == std::wstring::npos ? std::wstring() : context.substr(second + 1);
  CStyledString out;
  auto add = [&out](const std::wstring& text, std::uint16_t face) {
    // Empty parts add no style run, so a context with nothing in it yields an empty styled string,
    // which the controller tests for.
    if (text.empty()) return;
    CStyleRunElement run;
    run.length = static_cast<std::int32_t>(text.size());
    run.face = face;
    out.AddStyledText(text.c_str(), run.length, run);
  };
  add(before, 0);
  // Only the cited part is bold, which makes it stand out from its surroundings.
  add(cited, kStyleBold);
  add(after, 0);
  return out;
}

CFigureSearchDlg::CFigureSearchDlg() : CSearchDlg(CString(L"Recent Figure Searches")) {}

pf::Ref<ModalDialogController> CFigureSearchDlg::CreateController() {
  return FindFiguresDialogController::initFigureSearchDlgFromNib(this);
}

WT::SearchSpec CFigureSearchDlg::MakeSearchSpec(const CString& text, int cachedOnly) {
  WT::SearchSpec spec;
  spec.Text = text;
  spec.Kind = 1;
  spec.Option = 0;
  spec.UseCachedResult = cachedOnly;
  return spec;
}

// ---- SearchDialogController

SearchDialogController::SearchDialogController(std::string nibName, CSearchDlg* data)
    : ModalDialogController(std::move(nibName)), m_pData(data) {}

SearchDialogController::~SearchDialogController() {
  // The table may live longer than the controller it calls for rows and selection, so both links
  // are cut here. windowWillClose does the same, but a controller can be destroyed without that
  // notification.
  if (pf::TableView* table = m_recordListTableView.get()) {
    table->setDelegate(nullptr);
    table->setDataSource(nullptr);
  }
}

void SearchDialogController::InitWindow() {
  pf::Window* w = window();
  if (!w) return;
  RestoreWindowFrame(m_frameAutosaveName, *w);
  WT::FormatWindowTitle(*w);
}

void SearchDialogController::InitTableView() {
  pf::TableView* table = m_recordListTableView.get();
  if (!table) return;
  const auto& columns = table->tableColumns();
  // Each column gets its position as decimal text for a sort key, ascending: the third column gets
  // "2". This must come before the default below, which dereferences the first column's prototype.
  for (std::size_t i = 0; i < columns.size(); ++i)
    m_tableSort.setPrototype(*columns[i], SortDescriptor{std::to_string(i), true});
  std::optional<std::vector<SortDescriptor>> kept =
      RestoreTableColumns(m_tableAutosaveName, *table);
  // Without a remembered sort order the first column is used, ascending. A table without columns
  // gets an empty order, and SortRecordList then leaves the set alone.
  if (!kept && !columns.empty())
    kept = std::vector<SortDescriptor>{*m_tableSort.prototypeOf(*columns[0])};
  m_tableSort.setDescriptors(kept.value_or(std::vector<SortDescriptor>{}), *table);
  // The last column takes the room the others leave.
  if (!columns.empty()) {
    // Every column is counted with 3 units of spacing. With a room of 600 and other columns of 100
    // and 150, others is 256 and the last column gets 600 - 256 - 3 = 341; it never gets less than
    // 60.
    double others = 0;
    for (std::size_t i = 0; i + 1 < columns.size(); ++i)
      others += columns[i]->width() + 3;
    const double room =
        table->superview() ? table->superview()->frame().width() : table->frame().width();
    columns.back()->setWidth(std::max(60.0, room - others - 3));
  }
  table->setDataSource(this);
  table->setDelegate(this);
  table->setTarget(this);
  table->setDoubleAction(pf::Selector("OnDoubleClickingTableView:"));
  // The observer holds the controller weakly, so a notification that arrives after its end does
  // nothing. It is also restricted to this one table.
  pf::Weak<SearchDialogController> self(this);
  m_selectionObserver = pf::NotificationCenter::defaultCenter().observe(
      pf::TableView::SelectionDidChangeNotification, pf::Value(pf::Ref<pf::TableView>(table)),
      [self](const pf::Notification& n) {
        if (SearchDialogController* me = self.get()) me->tableViewSelectionDidChange(n);
      });
}

void SearchDialogController::LoadDialogData() {
  InitWindow();
  InitTableView();
  if (pf::SearchField* field = m_querySearchField.get()) field->setSendsWholeSearchString(true);
}

void SearchDialogController::windowDidLoad() {
  ModalDialogController::windowDidLoad();
  pf::Weak<SearchDialogController> self(this);
  if (pf::Window* w = window())
    m_closeObserver = pf::NotificationCenter::defaultCenter().observe(
        pf::Window::WillCloseNotification, pf::Value(pf::Ref<pf::Window>(w)),
        [self](const pf::Notification& n) {
          if (SearchDialogController* me = self.get()) me->windowWillClose(n);
        });
  // This must be read before InitDefaultSearch, which may fill the text from the recent list.
  // Afterwards it could no longer be told whether the caller had supplied a text.
  const bool wasEmpty = m_pData->m_strSearch.IsEmpty();
  m_pData->InitDefaultSearch();
  UpdateRecentSearches();
  m_pData->RunDefaultSearch(wasEmpty ? 1 : 0);
  // The field is filled only now, since the text may have come from the recent list two steps
  // earlier.
  if (pf::SearchField* field = m_querySearchField.get())
    field->setStringValue(ToNSString(m_pData->m_strSearch));
  updateCueBannerStatus();
}

void SearchDialogController::windowWillClose(const pf::Notification&) {
  if (pf::Window* w = isWindowLoaded() ? window() : nullptr)
    SaveWindowFrame(m_frameAutosaveName, *w);
  if (pf::TableView* table = m_recordListTableView.get()) {
    // Column layout and sort order are saved while the table is still whole; then it is detached,
    // so that it asks for no more rows during closing.
    SaveTableColumns(m_tableAutosaveName, *table, &m_tableSort);
    table->setDelegate(nullptr);
    table->setDataSource(nullptr);
  }
}

void SearchDialogController::OnSearch(pf::Object*) {
  pf::SearchField* field = m_querySearchField.get();
  if (!field) return;
  const CString text = ToMFCString(field->stringValue());
  // An empty field starts no search and leaves the previous text and results in place.
  // OnChangeServer also comes through here, so switching the source with an empty field only
  // stores the choice.
  if (!text.IsEmpty()) {
    m_pData->m_strSearch = text;
    m_pData->DoSearch(true, false);
  }
  pf::Window* w = window();
  // When the search selected rows, updateDialogControls has moved the focus to the list, and it
  // stays there. Otherwise the search field takes it back so the user can type again.
  if (w && w->firstResponder() != m_recordListTableView.get()) SetResponderToSearchField();
}

void SearchDialogController::OnRecentSearchMenu(pf::Object* sender) {
  auto* item = dynamic_cast<pf::MenuItem*>(sender);
  if (!item || item->title().empty()) return;
  // The menu title is the search text itself, so it is copied to the field to keep what is shown
  // and what is searched the same.
  if (pf::SearchField* field = m_querySearchField.get()) field->setStringValue(item->title());
  m_pData->m_strSearch = ToMFCString(item->title());
  m_pData->DoSearch(true, false);
}

void SearchDialogController::OnDoubleClickingTableView(pf::Object*) {
  pf::TableView* table = m_recordListTableView.get();
  // A clicked row of -1 means the double click hit no row, such as on a header, and must not
  // accept the dialog.
  if (table && table->clickedRow() != -1) OnOK(nullptr);
}

void SearchDialogController::DisplayRecordSet(WT::IRecordSet* set, bool keepSelection) {
  // The rows shown so far are still cached: their records are what stays chosen.
  std::vector<WT::RecordID> chosen;
  // The records are remembered by ID, because row numbers mean nothing in the new list.
  // m_recordSet is already the new one here, so only rows still in the cache are read; fetching
  // another would bring a record from the wrong list.
  if (keepSelection)
    for (long row : SelectedRows())
      if (m_pData->IsCachedRow(static_cast<int>(row)))
        chosen.push_back(m_pData->GetCachedRow(static_cast<int>(row)).id);
  // The cache has to be emptied before the sort and the reload, or the table would show old rows
  // under new row numbers.
  m_pData->ClearCachedRows();
  if (set) SortRecordList(*set);
  pf::TableView* table = m_recordListTableView.get();
  if (table) {
    table->reloadData();
    table->deselectAll(nullptr);
    // With no rows there is nothing to select, so the controls are updated directly instead of
    // through the selection notification.
    if (table->numberOfRows() == 0) {
      updateDialogControls();
    } else {
      std::set<long> rows = RowsOfRecords(chosen);
      // When none of the chosen records is found, or none was to be kept, the first row is
      // selected; it exists because the list isn't empty here. The set is ordered, so the scroll
      // goes to the topmost selected row.
      if (rows.empty()) rows = {0};
      table->scrollRowToVisible(*rows.begin());
      table->selectRowIndexes_byExtendingSelection(rows, false);
    }
  }
  updateRecordCount(table ? table->numberOfRows() : 0);
  updateCueBannerStatus();
}

void SearchDialogController::SortRecordList(WT::IRecordSet& set) {
  pf::TableView* table = m_recordListTableView.get();
  if (!table || m_tableSort.descriptors().empty()) return;
  // Only the leading sort descriptor counts. Its key is turned back into a column number for the
  // record set, and a key that no column has leaves the order as it is.
  const SortDescriptor& first = m_tableSort.descriptors().front();
  const long column = TableSort::columnWithIdentifier(*table, first.key);
  if (column >= 0) set.Sort(static_cast<std::int32_t>(column), first.ascending);
}

void SearchDialogController::UpdateRecentSearches() {
  pf::SearchField* field = m_querySearchField.get();
  if (!field) return;
  auto menu = pf::make<pf::Menu>();
  const WT::CRecentStringList& recent = m_pData->m_recentSearches;
  for (int i = 0; i < recent.GetSize(); ++i) {
    // Unused places in the recent list are empty strings and get no menu item.
    if (recent[i].IsEmpty()) continue;
    auto item = menu->addItemWithTitle(ToNSString(recent[i]), pf::Selector("OnRecentSearchMenu:"));
    item->setTarget(this);
  }
  field->setSearchMenuTemplate(menu);
}

void SearchDialogController::updateCueBannerStatus() {
  pf::TextField* cue = m_cueBannerTextField.get();
  if (!cue) return;
  pf::String text;
  // There are three cases: no search yet shows a prompt, a search without rows shows a message
  // with the search text, and a list with rows leaves the text empty, which hides the banner.
  if (m_pData->HasValidRecordSet()) {
    pf::TableView* table = m_recordListTableView.get();
    if (!table || table->numberOfRows() == 0)
      text = FillFormat(CommandText(kMsgNoMatches), ToNSString(m_pData->m_strSearch));
  } else {
    text = CommandText(kMsgNoSearchYet);
  }
  if (!text.empty()) {
    cue->setStringValue(text);
    if (cue->isHidden()) cue->setHidden(false);
  } else {
    cue->setStringValue(pf::String());
    if (!cue->isHidden()) cue->setHidden(true);
    if (pf::TableView* table = m_recordListTableView.get()) table->setNeedsDisplay(true);
  }
}

void SearchDialogController::updateRecordCount(long count) {
  pf::TextField* label = m_recordCountTextField.get();
  if (!label) return;
  // Only exactly 1 takes the singular form, so an empty list uses the plural and reads as 0.
  const pf::String format =
      count == 1 ? NSLoadString("SearchWindowItemCountFormatSingular", "%d Reference")
                 : NSLoadString("SearchWindowItemCountFormatPural", "%d References");
  label->setStringValue(FillNumber(format, count));
}

void SearchDialogController::SetLibraryText(const CString& name) {
  if (pf::TextField* label = m_libraryTextField.get())
    label->setStringValue(
        FillFormat(NSLoadString("SearchWindowDatabaseFormat", "Library: %@"), ToNSString(name)));
}

void SearchDialogController::SetResponderToRecordList() {
  if (pf::Window* w = window()) (void)w->makeFirstResponder(m_recordListTableView.get());
}

void SearchDialogController::SetResponderToSearchField() {
  if (pf::Window* w = window()) (void)w->makeFirstResponder(m_querySearchField.get());
}

void SearchDialogController::startProgressAnimation() {
  if (pf::ProgressIndicator* p = m_progressIndicator.get()) {
    p->setHidden(false);
    p->startAnimation();
  }
}

void SearchDialogController::stopProgressAnimation() {
  if (pf::ProgressIndicator* p = m_progressIndicator.get()) {
    p->stopAnimation();
    p->setHidden(true);
  }
}

bool SearchDialogController::isInsertMenuCommandHidden() const {
  return OnlineIsActive();
}

long SearchDialogController::numberOfRowsInTableView(pf::TableView&) {
  return m_pData->GetRowCount();
}

pf::Value SearchDialogController::tableView_objectValueForTableColumn_row(pf::TableView& table,
                                                                          pf::TableColumn& column,
                                                                          long row) {
  // The cell text comes from the virtual method below, so the figure dialog's version is used here
  // too. Text that can't be given as UTF-8 becomes an empty value.
  return pf::Value(tableView_viewForTableColumn_row(table, column, row).utf8().value_or(""));
}

pf::String SearchDialogController::tableView_viewForTableColumn_row(pf::TableView&,
                                                                    pf::TableColumn& column,
                                                                    long row) {
  try {
    // The column's identifier is the index into the row's texts: "2" picks Columns[2], while "5"
    // is refused because there are five columns, 0 to 4. The range must be tested before the array
    // is read.
    const int index = std::atoi(column.identifier().c_str());
    if (index < 0 || index >= kSearchColumns) return {};
    const WT::RecordSetRow& cached = m_pData->GetCachedRow(static_cast<int>(row));
    pf::String text = ToNSString(cached.Columns[index]);
    // The retracted cell: a warning sign before the first column of a retracted row.
    if (index == 0 && cached.Extra != 0 && m_pData->GetRecordSet() &&
        m_pData->GetRecordSet()->HasRetractedRecords())
      text = pf::String(u"\u26A0 " + text.units());
    return text;
  } catch (CUserException* e) {
    // A failed fetch ends as an empty cell. No message is shown, since the table asks for many
    // cells and each could fail in turn.
    e->Delete();
  } catch (...) {
    Common::LogCaught();
  }
  return {};
}

std::set<long> SearchDialogController::RowsOfRecords(const std::vector<WT::RecordID>& ids) {
  // A refresh of a long list looks only so far: past it, the first row is chosen, as for a
  // new search.
  constexpr int kRowsLookedAt = 5000;
  std::set<long> rows;
  const int count = std::min(m_pData->GetRowCount(), kRowsLookedAt);
  // The loop ends early once as many rows are found as there are IDs, and an empty ID list ends it
  // at once. If record 17 was chosen in row 0 and now lies in row 3, the result is {3}.
  for (int row = 0; row < count && rows.size() < ids.size(); ++row)
    if (std::find(ids.begin(), ids.end(), m_pData->GetCachedRow(row).id) != ids.end())
      rows.insert(row);
  return rows;
}

void SearchDialogController::tableView_sortDescriptorsDidChange(pf::TableView&) {
  // The same set is displayed again, which sorts it by the new order and drops the cached rows,
  // whose numbers no longer fit.
  DisplayRecordSet(m_pData->GetRecordSet());
}

void SearchDialogController::tableView_didClickTableColumn(pf::TableView& table,
                                                           pf::TableColumn& column) {
  if (m_tableSort.columnClicked(table, column)) tableView_sortDescriptorsDidChange(table);
}

void SearchDialogController::tableViewSelectionDidChange(const pf::Notification&) {
  updateDialogControls();
}

pf::String SearchDialogController::tableView_typeSelectStringForTableColumn_row(
    pf::TableView& table, pf::TableColumn& column, long row) {
  const std::optional<SortDescriptor> prototype = m_tableSort.prototypeOf(column);
  // Only the column the list is sorted by offers text for type selection; the others answer with
  // an empty string.
  if (!prototype || m_tableSort.descriptors().empty() ||
      prototype->key != m_tableSort.descriptors().front().key)
    return {};
  return tableView_viewForTableColumn_row(table, column, row);
}

std::vector<long> SearchDialogController::SelectedRows() const {
  pf::TableView* table = m_recordListTableView.get();
  if (!table) return {};
  const auto& rows = table->selectedRowIndexes();
  return std::vector<long>(rows.begin(), rows.end());
}

const pf::MethodTable& SearchDialogController::classMethods() {
  // These names are matched as text with the selectors used for the double action and the menu
  // items, so a changed name must be changed in both places. The table builds on the base class's,
  // so inherited actions stay reachable.
  static const auto table =
      pf::MethodTable::of<SearchDialogController>(ModalDialogController::classMethods())
          .action("OnSearch:", &SearchDialogController::OnSearch)
          .action("OnRecentSearchMenu:", &SearchDialogController::OnRecentSearchMenu)
          .action("OnDoubleClickingTableView:", &SearchDialogController::OnDoubleClickingTableView)
          .method("tableView:didClickTableColumn:",
                  &SearchDialogController::tableView_didClickTableColumn)
          .method("tableView:typeSelectStringForTableColumn:row:",
                  &SearchDialogController::tableView_typeSelectStringForTableColumn_row);
  return table;
}

const pf::MethodTable& SearchDialogController::methods() const {
  // The virtual lookup returns the table of the object's own class; a subclass with further
  // actions has to override it, or they would not be found.
  return classMethods();
}

// ---- FindCitationDialogController

FindCitationDialogController::FindCitationDialogController(std::string nibName,
                                                           CCitationSearchDlg* data)
    : SearchDialogController(std::move(nibName), data) {}

pf::Ref<FindCitationDialogController> FindCitationDialogController::initCitationSearchDlgFromNib(
    CCitationSearchDlg* data) {
  auto controller = pf::make<FindCitationDialogController>("SearchDlg.FindCitations", data);
  // The names under which window frame and columns are remembered differ for each dialog, so one
  // doesn't overwrite another's layout. They must be set before LoadDialogData reads them.
  controller->m_frameAutosaveName = "FindCitationWindowFrame";
  controller->m_tableAutosaveName = "FindCitationColumns";
  return controller;
}

void FindCitationDialogController::windowDidLoad() {
  pf::StackView* stack = detailsStackView.get();
  // The retraction box and the preview are built before the base method is called, because that
  // one runs the default search, and the resulting selection already fills both views.
  retractionMesageBox = pf::make<RetractionMessageBox>();
  if (pf::View* box = retractionMesageBox->view(); box && stack) {
    box->setHidden(true);
    stack->addArrangedSubview(pf::Ref<pf::View>(box));
  }
  const pf::Rect area = stack ? stack->bounds() : pf::Rect(0, 0, 400, 100);
  previewView = pf::make<pf::TextView>(area);
  previewView->setIdentifier("preview");
  previewView->setTextContainerInset(pf::Size{0, previewView->containerLineFragmentPadding()});
  previewView->setEditable(false);
  previewView->setAutoresizingMask(pf::View::WidthSizable);
  if (stack) stack->addArrangedSubview(previewView);
  SearchDialogController::windowDidLoad();
}

void FindCitationDialogController::LoadDialogData() {
  // The choice between library and shared groups exists only beside a local source. It is restored
  // from the preferences before the first search; when online is active, the server set by the
  // constructor stays.
  if (!OnlineIsActive()) {
    const bool shared = SharedGroupsPrefs::bSearchSharedGroups();
    if (pf::TextField* label = m_searchTypeButtonLabel.get()) {
      label->setHidden(false);
      if (pf::PopUpButton* popup = m_searchTypeButton.get()) {
        popup->setHidden(false);
        popup->selectItemAtIndex(shared ? 1 : 0);
      }
    }
    m_pData->m_bSearchSharedGroups = shared;
    m_pData->m_searchServer = shared ? m_pData->m_onlineServer : m_pData->m_activeServer.get();
  }
  SearchDialogController::LoadDialogData();
}

void FindCitationDialogController::OnChangeServer(pf::Object*) {
  pf::PopUpButton* popup = m_searchTypeButton.get();
  if (!popup) return;
  // Item 1 of the popup stands for shared groups. Flag and server have to change together, since
  // DoSearch takes the option from one and the target from the other; the choice is also stored
  // for the next dialog.
  const bool shared = popup->indexOfSelectedItem() == 1;
  m_pData->m_bSearchSharedGroups = shared;
  m_pData->m_searchServer = shared ? m_pData->m_onlineServer : m_pData->m_activeServer.get();
  SharedGroupsPrefs::bSearchSharedGroups() = shared;
  OnSearch(nullptr);
}

void FindCitationDialogController::updateDialogControls() {
  pf::TableView* table = m_recordListTableView.get();
  if (table) table->setNeedsDisplay(true);
  const std::vector<long> rows = SelectedRows();
  // The preview is cleared before anything else, so no old text remains when several rows are
  // selected or a fetch fails.
  if (previewView) previewView->setString(pf::String());
  SplitButton* insert = m_insertButton.get();
  if (rows.empty()) {
    SetResponderToSearchField();
    if (insert) insert->setSplitEnabled(false);
    SetLibraryText(CString());
    updateRetractionView(-1);
    return;
  }
  SetResponderToRecordList();
  if (insert) insert->setSplitEnabled(true);
  // Several rows can be inserted together, but library, preview and retraction warning belong to
  // one record and are left blank.
  if (rows.size() > 1) {
    SetLibraryText(CString());
    updateRetractionView(-1);
    return;
  }
  // A copy is taken, as the calls below go through the row cache again.
  const WT::RecordSetRow row = m_pData->GetCachedRow(static_cast<int>(rows.front()));
  try {
    const CString library = m_pData->GetLibraryName(row.id);
    if (!library.IsEmpty()) SetLibraryText(library);
    updateRetractionView(rows.front());
    std::vector<CStyledString> lines;
    m_pData->GetPreview(row.id, lines);
    if (previewView)
      previewView->textStorage().setAttributedString(
          *OZReferencePreviewFormatter::formattedPreview(lines));
  } catch (CUserException* e) {
    e->Delete();
  } catch (...) {
    WT::ReportCurrentException();
  }
  if (pf::StackView* stack = detailsStackView.get()) {
    stack->layout();
    // The details are scrolled back to the top, so that a new record isn't shown at the position
    // the previous one was left at.
    if (auto* clip = dynamic_cast<pf::ClipView*>(stack->superview()))
      clip->scrollToPoint(pf::Point{0, 0});
  }
}

void FindCitationDialogController::updateRetractionView(long row) {
  pf::View* box = retractionMesageBox ? retractionMesageBox->view() : nullptr;
  if (!box) return;
  // A negative row means that no single record is selected, and the box is hidden.
  if (row < 0) {
    box->setHidden(true);
    return;
  }
  const WT::RecordSetRow& cached = m_pData->GetCachedRow(static_cast<int>(row));
  // A row whose Extra is 0 has no retraction to show, so the record set is asked for details only
  // when there is one.
  if (cached.Extra == 0) {
    box->setHidden(true);
    return;
  }
  WT::RetractionInfo info;
  m_pData->GetRetractionInfo(cached.id, info);
  if (pf::TextView* reasons = retractionMesageBox->retractionReasonsView()) {
    reasons->textStorage().setAttributedString(
        *formattedRetractionWarning(info.Reasons, info.Link));
    reasons->sizeToFit();
  }
  box->setHidden(false);
}

bool FindCitationDialogController::SaveDialogData() {
  auto* data = static_cast<CCitationSearchDlg*>(m_pData);
  const std::vector<long> rows = SelectedRows();
  long n = static_cast<long>(rows.size());
  // The places left in the citation group. If the limit were 10 with 8 taken, room would be 2:
  // selecting three rows asks the user, and after Yes only the first two are used. A group already
  // over the limit gives a negative room, which is raised to 0.
  const long room = WT::kMaxCitationsInGroup - static_cast<long>(data->m_citationsInGroup);
  if (n + static_cast<long>(data->m_citationsInGroup) > WT::kMaxCitationsInGroup) {
    const CString text = WT::FormatCommandString(WT::kMsgTooManySelected, WT::kMaxCitationsInGroup,
                                                 static_cast<int>(std::max(0L, room)));
    // Any answer but Yes keeps the dialog open with the selection and the earlier results
    // untouched, since the lists are cleared only after this point.
    if (AfxMessageBox(text.View().data(), MessageBoxYesNo) != MessageBoxResultYes) return false;
    n = std::max(0L, room);
  }
  data->m_citations.clear();
  data->m_retractedReferences.clear();
  for (long row : rows) {
    if (n <= 0) break;
    // The place is used up before the citation is fetched, so a row that fails still counts
    // towards the limit; it is left out of the result without stopping the others.
    --n;
    const WT::RecordSetRow cached = m_pData->GetCachedRow(static_cast<int>(row));
    WT::Citation citation;
    if (!m_pData->GetOneCitation(cached.id, citation)) continue;
    if (cached.Extra != 0) {
      WT::RetractedReference retracted;
      // This copy is taken before the insert variant is applied, so the entry in the retracted
      // list carries none of the flags set below.
      retracted.citation = citation;
      m_pData->GetRetractionInfo(cached.id, retracted.info);
      data->m_retractedReferences.push_back(retracted);
    }
    // At most one of the four flags is set, by the variant that InsertAs stored: 2 gives
    // ExcludeAuth 1 and the rest 0, and 0 leaves all four at 0 for a plain citation.
    citation.AuthorYear = m_nInsertMenuItem == 1 ? 1 : 0;
    citation.ExcludeAuth = m_nInsertMenuItem == 2 ? 1 : 0;
    citation.ExcludeYear = m_nInsertMenuItem == 3 ? 1 : 0;
    citation.Hidden = m_nInsertMenuItem == 4 ? 1 : 0;
    citation.SharedGroups = m_pData->m_bLastSearchWasSharedGroups ? 1 : 0;
    data->m_citations.push_back(citation);
  }
  return true;
}

void FindCitationDialogController::InsertAs(int variant) {
  // The variant must be stored before OnOK, because SaveDialogData reads it while building the
  // citations.
  m_nInsertMenuItem = variant;
  OnOK(nullptr);
}

void FindCitationDialogController::OnInsert(pf::Object*) {
  InsertAs(0);
}
void FindCitationDialogController::OnInsertAuthorYearFormat(pf::Object*) {
  InsertAs(1);
}
void FindCitationDialogController::OnInsertExcludeAuthor(pf::Object*) {
  InsertAs(2);
}
void FindCitationDialogController::OnInsertExcludeYear(pf::Object*) {
  InsertAs(3);
}
void FindCitationDialogController::OnInsertHidden(pf::Object*) {
  InsertAs(4);
}

const pf::MethodTable& FindCitationDialogController::classMethods() {
  static const auto table =
      pf::MethodTable::of<FindCitationDialogController>(SearchDialogController::classMethods())
          .action("OnChangeServer:", &FindCitationDialogController::OnChangeServer)
          .action("OnInsert:", &FindCitationDialogController::OnInsert)
          .action("OnInsertAuthorYearFormat:",
                  &FindCitationDialogController::OnInsertAuthorYearFormat)
          .action("OnInsertExcludeAuthor:", &FindCitationDialogController::OnInsertExcludeAuthor)
          .action("OnInsertExcludeYear:", &FindCitationDialogController::OnInsertExcludeYear)
          .action("OnInsertHidden:", &FindCitationDialogController::OnInsertHidden);
  return table;
}

const pf::MethodTable& FindCitationDialogController::methods() const {
  return classMethods();
}

// ---- ResolveUnformattedDialogController

ResolveUnformattedDialogController::ResolveUnformattedDialogController(CResolveUnformattedDlg* data)
    : FindCitationDialogController("ResolveCitationDialog", data) {}

pf::Ref<ResolveUnformattedDialogController>
ResolveUnformattedDialogController::initResolveUnformattedDlgFromNib(CResolveUnformattedDlg* data) {
  auto controller = pf::make<ResolveUnformattedDialogController>(data);
  controller->m_frameAutosaveName = "ResolveCitationWindowFrame";
  controller->m_tableAutosaveName = "ResolveCitationColumns";
  return controller;
}

void ResolveUnformattedDialogController::LoadDialogData() {
  FindCitationDialogController::LoadDialogData();
  if (!m_contextTextField) return;
  const CStyledString example = static_cast<CResolveUnformattedDlg*>(m_pData)->GetExampleText();
  // Without an example the field keeps the text it already has.
  if (example.IsEmpty()) return;
  const pf::Ref<pf::Font> font = pf::Font::systemFontOfSize(pf::Font::systemFontSize());
  m_contextTextField->setAttributedStringValue(*attributedStringFromStyledString(example, font));
}

void ResolveUnformattedDialogController::onIgnore(pf::Object*) {
  // The dialog ends with a result of its own, which lets the caller tell skipping this citation
  // from skipping all of them and from cancelling. SaveDialogData isn't called here.
  EndModal(WT::kIgnored);
}

void ResolveUnformattedDialogController::onIgnoreAll(pf::Object*) {
  EndModal(WT::kIgnoreAll);
}

const pf::MethodTable& ResolveUnformattedDialogController::methods() const {
  static const auto table =
      pf::MethodTable::of<ResolveUnformattedDialogController>(
          FindCitationDialogController::classMethods())
          .action("onIgnore:", &ResolveUnformattedDialogController::onIgnore)
          .action("onIgnoreAll:", &ResolveUnformattedDialogController::onIgnoreAll);
  return table;
}

// ---- FindFiguresDialogController

FindFiguresDialogController::FindFiguresDialogController(CFigureSearchDlg* data)
    : SearchDialogController("FindFiguresDialog", data) {}

pf::Ref<FindFiguresDialogController> FindFiguresDialogController::initFigureSearchDlgFromNib(
    CFigureSearchDlg* data) {
  auto controller = pf::make<FindFiguresDialogController>(data);
  controller->m_frameAutosaveName = "FindFiguresWindowFrame";
  controller->m_tableAutosaveName = "FindFiguresColumns";
  return controller;
}

bool FindFiguresDialogController::SaveDialogData() {
  auto* data = static_cast<CFigureSearchDlg*>(m_pData);
  // Earlier results are dropped first, so accepting again doesn't add to them. Unlike citations,
  // figures have no limit on their number, and one that can't be fetched is skipped.
  data->m_figures.clear();
  for (long row : SelectedRows()) {
    const WT::RecordSetRow cached = m_pData->GetCachedRow(static_cast<int>(row));
    WT::Figure figure;
    if (m_pData->GetOneFigure(cached.id, figure)) data->m_figures.push_back(figure);
  }
  return true;
}

pf::String FindFiguresDialogController::tableView_viewForTableColumn_row(pf::TableView& table,
                                                                         pf::TableColumn& column,
                                                                         long row) {
  try {
    const int index = std::atoi(column.identifier().c_str());
    if (index < 0 || index >= kSearchColumns) return {};
    // Differs from the base version in that no retraction sign is put before the first column.
    return ToNSString(m_pData->GetCachedRow(static_cast<int>(row)).Columns[index]);
  } catch (CUserException* e) {
    e->Delete();
  } catch (...) {
    Common::LogCaught();
  }
  (void)table;
  return {};
}

void FindFiguresDialogController::updateDialogControls() {
  if (pf::TableView* table = m_recordListTableView.get()) table->setNeedsDisplay(true);
  const std::vector<long> rows = SelectedRows();
  ImageView* image = m_figureImageView.get();
  // The old picture goes first, so each early return below, for no row, several rows or a failed
  // fetch, leaves the view empty.
  if (image) image->setImage(nullptr);
  pf::Button* insert = m_insertButton.get();
  if (rows.empty()) {
    SetResponderToSearchField();
    if (insert) insert->setEnabled(false);
    SetLibraryText(CString());
    return;
  }
  SetResponderToRecordList();
  if (insert) insert->setEnabled(true);
  if (rows.size() > 1) {
    SetLibraryText(CString());
    return;
  }
  const WT::RecordSetRow cached = m_pData->GetCachedRow(static_cast<int>(rows.front()));
  const CString library = m_pData->GetLibraryName(cached.id);
  // A record without a library name leaves the label as it was.
  if (!library.IsEmpty()) SetLibraryText(library);
  WT::Figure figure;
  // A figure that can't be fetched or names no image file ends here, with the insert button still
  // enabled.
  if (!m_pData->GetOneFigure(cached.id, figure) || figure.Image.IsEmpty()) return;
  // The path is converted to UTF-8 for the image loader, and a null picture leaves the view empty.
  if (pf::Ref<pf::Image> picture =
          figureImageForPathname(pf::wideToUtf8Replacing(figure.Image.View())))
    if (image) image->setImage(picture);
}

void RegisterSearchDialogNibs(pf::NibRegistry& nibs);

}  // namespace CocoaDialogs
