/*
 * Scans papers for citations, shows which ones match references in a window, and saves formatted
 * copies. One controller lives from the first request until its window closes; it holds the
 * engine's scanned paper and the paths added to it, in the same order. After a scan or a rescan,
 * backendUpdate reads the engine's XML and parseResult brings the window up to date. The menu
 * handler feeds papers in and keeps the list of recent ones. ScanPaperForServices is the entry for
 * other programs, which are told when the window closes.
 */
#include "app/scripting/Window/PaperScan.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>

#include "HVServices/IDatabaseList.h"
#include "HVServices/IRequest.h"
#include "HVServices/IString.h"
#include "HVServices/ServiceIds.h"
#include "app/content/Window/ContentManagerFactory.h"
#include "app/core/Application/OpenLibraries.h"
#include "app/core/Common/Text/LocalString.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/Services/FailOnError.h"
#include "app/core/Window/DialogButtons.h"
#include "app/core/Window/OZBasicAlert.h"
#include "app/references/Window/Dialogs/IProgressCallbackImp.h"
#include "app/styles/CGlobalStyleSettings.h"
#include "app/styles/StyleMgrFactory.h"
#include "formats/requests/RequestCodes.h"
#include "foundation/Common/CaughtFailure.h"
#include "foundation/Common/TextRule.h"
#include "pf/NotificationCenter.h"
#include "pf/RunLoop.h"
#include "pf/Runtime.h"
#include "pf/TextConversion.h"
#include "pf/UserDefaults.h"
#include "pf/ae/Manager.h"
#include "pf/ae/ProcessRegistry.h"
#include "pf/ui/Button.h"
#include "pf/ui/Menu.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/NibRegistry.h"
#include "pf/ui/OpenPanel.h"
#include "pf/ui/PopUpButton.h"
#include "pf/ui/SavePanel.h"
#include "pf/ui/ScrollView.h"
#include "pf/ui/TableHeaderView.h"
#include "pf/ui/TextField.h"

namespace fs = std::filesystem;

namespace {

using Ovalith::CBasePtr;

// The one reference that keeps the current controller; it is empty before the first scan and again
// after the window closes.
pf::Ref<OZRTFDocScanController>& Instance() {
  static pf::Ref<OZRTFDocScanController> instance;
  return instance;
}

// Null when there is no request service or it has no paper scan extension; the caller turns that
// into kErrNotImplemented.
Refloom::IPaperScan* PaperScan() {
  HVServices::IRequest* request = GetRequest();
  return request ? dynamic_cast<Refloom::IPaperScan*>(
                       request->GetExtension(HVServices::ExtensionID::kPaperScan))
                 : nullptr;
}

// Text that is not valid UTF-8 becomes an empty string.
pf::String Text(const std::string& utf8) {
  return pf::String::fromUtf8(utf8).value_or(pf::String());
}

CBasePtr<HVServices::IProgress> Progress() {
  return CBasePtr<HVServices::IProgress>(Refloom::IProgressCallbackImp::CreateProgress());
}

// Every program of the user that sent a paper hears that the scan is over; the others may
// listen too, as for any notification of the desktop.
void PostScanComplete(const std::vector<pid_t>& requesters) {
  pf::ae::Manager& events = pf::ae::Manager::shared();
  std::vector<pid_t> told;
  // The loop goes over the running programs, not over the requesters, so one that sent several
  // papers gets one event and one that has quit is passed over.
  for (const pf::ae::RunningApplication& app : pf::ae::ProcessRegistry::runningApplications()) {
    if (app.pid == ::getpid() || std::find(told.begin(), told.end(), app.pid) != told.end())
      continue;
    const bool asked = std::find(requesters.begin(), requesters.end(), app.pid) != requesters.end();
    // A program that did not ask is told only if its bundle identifier contains "Service", in
    // exactly that case.
    if (!asked && app.bundleIdentifier.find("Service") == std::string::npos) continue;
    pf::ae::Event done(Requests::kServicesClass, Requests::Services::kScanComplete,
                       pf::ae::Descriptor::fromProcessID(app.pid));
    done.putParam(pf::ae::kKeyDirectObject,
                  pf::ae::Descriptor::fromText(Requests::Services::kScanCompleteNotification));
    (void)events.send(done, nullptr, pf::ae::SendMode::NoReply, 5);
    told.push_back(app.pid);
  }
  pf::NotificationCenter::defaultCenter().post(Requests::Services::kScanCompleteNotification,
                                               pf::Value());
}

}  // namespace

// --- the controller

OZRTFDocScanController::OZRTFDocScanController() = default;
OZRTFDocScanController::~OZRTFDocScanController() = default;

// Makes a controller when there is none, so the first call after a close starts afresh. Use
// existing() to ask whether a scan is open without starting one.
OZRTFDocScanController& OZRTFDocScanController::sharedInstance() {
  if (!Instance()) Instance() = pf::make<OZRTFDocScanController>();
  return *Instance();
}

OZRTFDocScanController* OZRTFDocScanController::existing() {
  return Instance().get();
}

bool OZRTFDocScanController::loadScanWindow() {
  // A loaded window returns here, so the observers below are added once for each controller.
  if (isWindowLoaded()) return true;
  if (!pf::NibRegistry::shared().load(kNibName, *this) || !window()) {
    std::fputs("Load of RTF Doc Scan Dialog NIB failed\n", stderr);
    return false;
  }
  if (pf::TextField* label = libraryLabel.get()) label->setStringValue(pf::String());
  pf::NotificationCenter::defaultCenter().addObserver(
      this, "StyleSelectionChanged", pf::Value(), [this](const pf::Notification& n) {
        pf::PopUpButton* popup = stylePopup.get();
        const std::string* name = n.object().ifString();
        if (!popup || !name) return;
        const pf::String title = Text(*name);
        // Item 0 opens the style picker, so only a position of 1 or more counts as a style already
        // in the list. Any other is added first, because a title has to be in the list before it
        // can be selected.
        if (popup->indexOfItemWithTitle(title) < 1) popup->addItemWithTitle(title);
        (void)popup->selectItemWithTitle(title);
        (void)popup->selectItemWithTitle(StyleMgrFactory::shared().currentStyle());
      });
  // Limited to this table as the sender, so selections in other tables do not touch the Lookup
  // button.
  if (pf::TableView* table = matchesTableView.get())
    pf::NotificationCenter::defaultCenter().addObserver(
        this, pf::TableView::SelectionDidChangeNotification, pf::Value(pf::Ref<pf::Object>(table)),
        [this](const pf::Notification&) { doLookupSelectionCheck(); });
  return true;
}

// Adds one paper to the scan and shows the window. The result is false when the window cannot be
// loaded or the engine refuses the paper; the path is then not listed, and the callers do not
// remember it as recent.
bool OZRTFDocScanController::processDocumentFile_outFile_scanNext_sender(const std::string& path,
                                                                         const std::string&,
                                                                         bool scanNext,
                                                                         pf::Object*) {
  if (!loadScanWindow()) return false;
  try {
    Refloom::IPaperScan* scan = PaperScan();
    if (!scan) HVServices::FailOnError(HVServices::kErrNotImplemented);
    // A new scanned paper is begun when the caller does not want to continue or when no scan is
    // under way. The first paper therefore starts one even with scanNext set, and a second with
    // scanNext set joins it.
    if (!scanNext || !m_restart) {
      m_scannedPaper.reset();
      m_paths.clear();
      HVServices::FailOnError(scan->CreateScannedPaper(m_scannedPaper.Out()));
      m_restart = true;
    }
    CBasePtr<HVServices::IProgress> progress = Progress();
    HVServices::FailOnError(
        m_scannedPaper->AddPaper(pf::utf8ToWideReplacing(path).c_str(), progress.get()));
  } catch (const short) {
    // The engine's message is queued for the user.
    return false;
  }
  // Added only once the engine has taken the paper, so that a path's position here is the paper's
  // index in the scanned paper, which FormatPaper is given later.
  m_paths.push_back(path);
  // Comes after the path is listed, because the refresh builds the window's title from the paths.
  backendUpdate();
  populateStylePopup();
  if (pf::Window* w = window()) w->makeKeyAndOrderFront(nullptr);
  return true;
}

bool OZRTFDocScanController::scanFromServicesFile_outputFile(const std::string& path,
                                                             const std::string& outFile) {
  // A paper from another program begins a new scan: the papers scanned before it are dropped from
  // the window.
  return processDocumentFile_outFile_scanNext_sender(path, outFile, false, nullptr);
}

void OZRTFDocScanController::addRequester(pid_t pid) {
  // Process numbers of zero or below name no single program and are left out.
  if (pid > 0) m_requesters.push_back(pid);
}

void OZRTFDocScanController::openScanDocumentFile(pf::Object*) {
  auto panel = pf::make<pf::OpenPanel>();
  panel->setAllowedFileTypes({"rtf", "'RTF '", "odt", "docx"});
  panel->setCanChooseFiles(true);
  // Any answer but 1, or one without a file, leaves the current scan as it is.
  if (panel->runModal() != 1 || panel->URLs().empty()) return;
  const std::string path = panel->URLs().front().path();
  // Continues the open scan, or starts the first one; only a paper that was scanned goes into the
  // recent list.
  if (processDocumentFile_outFile_scanNext_sender(path, path, true, nullptr))
    OZScanDocumentActionHandler::rememberPaper(path);
}

void OZRTFDocScanController::populateStylePopup() {
  pf::PopUpButton* popup = stylePopup.get();
  if (!popup) return;
  // The first item, which opens the style picker, stays; the styles after it are removed from the
  // end and filled in again from the favorites.
  while (popup->numberOfItems() > 1)
    popup->removeItemAtIndex(popup->numberOfItems() - 1);
  const StyleMgrFactory& styles = StyleMgrFactory::shared();
  for (const StyleMgrFactory::MenuEntry& entry : styles.favoritesMenu())
    popup->addItemWithTitle(entry.title);
  if (!styles.currentStyle().empty()) (void)popup->selectItemWithTitle(styles.currentStyle());
}

void OZRTFDocScanController::backendUpdate() {
  // The old rows go before anything can fail, so they do not outlast the scan they came from.
  m_scanPaperResults.rows.clear();
  if (!m_scannedPaper) return;
  CBasePtr<HVServices::IString> xml;
  if (m_scannedPaper->GetResult(xml.Out()) != 0 || !xml || !xml->c_str()) return;
  m_scanPaperResults.parse_result(xml->c_str());
  parseResult();
}

// Has the engine match the same papers again, then reads the new result. A failure is raised as
// its code, and both button handlers that call this catch it.
void OZRTFDocScanController::rescanUpdate() {
  if (!m_scannedPaper) return;
  CBasePtr<HVServices::IProgress> progress = Progress();
  HVServices::FailOnError(m_scannedPaper->Rescan(progress.get()));
  backendUpdate();
}

void OZRTFDocScanController::parseResult() {
  // Pairs each label with its total. The controls are held weakly, so each is looked up at the
  // time of use and skipped when it is gone.
  const std::pair<pf::Weak<pf::TextField>*, std::int32_t> counts[] = {
      {&matchedCount, m_scanPaperResults.matchedTotal},
      {&unmatchedCount, m_scanPaperResults.unmatchedTotal},
      {&ambigCount, m_scanPaperResults.ambiguousTotal}};
  for (const auto& [field, count] : counts)
    if (pf::TextField* f = field->get()) f->setStringValue(Text(std::to_string(count)));
  const std::pair<pf::Weak<pf::Button>*, std::int32_t> checks[] = {
      {&matchedCitesCheck, m_scanPaperResults.matchedTotal},
      {&unMatchedCitesCheck, m_scanPaperResults.unmatchedTotal},
      {&ambigCitesCheck, m_scanPaperResults.ambiguousTotal}};
  for (const auto& [check, count] : checks)
    if (pf::Button* b = check->get()) {
      // After a scan a box is ticked exactly when its kind has citations, whatever the user had
      // chosen: totals of 5, 0 and 2 tick and enable the first and third, and clear and disable
      // the second.
      b->setState(count != 0 ? 1 : 0);
      b->setEnabled(count != 0);
    }
  // Must follow the boxes, since the number of rows and their content are worked out from the
  // boxes' states.
  if (pf::TableView* table = matchesTableView.get()) table->reloadData();
  doLookupSelectionCheck();
  std::string title;
  // The title lists the file names without their folders: /a/one.rtf and /b/two.docx give
  // "one.rtf,two.docx".
  for (const std::string& path : m_paths)
    title += (title.empty() ? "" : ",") + fs::path(path).filename().string();
  if (pf::Window* w = window()) w->setTitle(Text(title));
}

long OZRTFDocScanController::numberOfRowsInTableView(pf::TableView&) {
  // A box that is missing counts as not ticked, so its kind of citation is left out.
  auto on = [](const pf::Weak<pf::Button>& b) { return b.get() && b.get()->state() != 0; };
  return static_cast<long>(m_scanPaperResults.get_num_rows(
      on(matchedCitesCheck), on(unMatchedCitesCheck), on(ambigCitesCheck)));
}

pf::Value OZRTFDocScanController::tableView_objectValueForTableColumn_row(pf::TableView&,
                                                                          pf::TableColumn& column,
                                                                          long row) {
  auto on = [](const pf::Weak<pf::Button>& b) { return b.get() && b.get()->state() != 0; };
  // The row number counts only the rows that the ticked boxes let through, so the same three
  // states must be passed here as in numberOfRowsInTableView; otherwise a row would show another
  // citation.
  const ScanPaperResult result =
      m_scanPaperResults.get_result(static_cast<std::uint32_t>(row), on(matchedCitesCheck),
                                    on(unMatchedCitesCheck), on(ambigCitesCheck));
  // The matches column shows the count and any other column the citation, which is blank if its
  // text cannot be converted.
  if (column.identifier() == kMatchesColumn) return pf::Value(std::to_string(result.count));
  return pf::Value(pf::String::fromWide(result.citation).value_or(pf::String()).displayUtf8());
}

// Lookup works on the selected rows, so its button is enabled only while there are some. Called
// when the selection changes and after each new result.
void OZRTFDocScanController::doLookupSelectionCheck() {
  pf::TableView* table = matchesTableView.get();
  if (pf::Button* lookup = lookupButton.get())
    lookup->setEnabled(table && table->numberOfSelectedRows() > 0);
}

// Asks before formatting when some citations are ambiguous or unmatched, and tells whether to go
// on. With neither there is no question. With both, the two sentences come one after the other
// before the question.
bool OZRTFDocScanController::warnFormat() {
  const bool ambiguous = m_scanPaperResults.ambiguousTotal != 0;
  const bool unmatched = m_scanPaperResults.unmatchedTotal != 0;
  if (!ambiguous && !unmatched) return true;
  std::string message;
  if (ambiguous)
    message += Common::LocalString("Found ambiguous citations matching more than one reference.  ");
  if (unmatched) message += Common::LocalString("Found unmatched citations.  ");
  message += Common::LocalString("Do you wish to continue formatting anyway?");
  // Only the answer 0 lets the formatting go on.
  return OZBasicAlert(pf::String(u"Refloom"), Text(message), Common::localized("Cancel"),
                      Common::localized("OK"), std::nullopt) == 0;
}

// Sets the style, scans again, sets the first number, asks about doubtful citations, and then
// offers a save panel for each paper in turn. Each engine failure is raised as a short and ends
// the whole run.
void OZRTFDocScanController::onBnClickedFormat(pf::Object*) {
  if (!m_scannedPaper) return;
  try {
    pf::PopUpButton* popup = stylePopup.get();
    // Without a popup, or with its first item selected, no style has been chosen and the name
    // stays empty.
    std::string style = popup && popup->indexOfSelectedItem() >= 1
                            ? popup->titleOfSelectedItem().displayUtf8()
                            : std::string();
    // Cuts the file extension from the title at the last dot: "Journal.v2.xyz" gives "Journal.v2".
    // A dot in first place is kept, so the name does not become empty.
    if (const std::size_t dot = style.rfind('.'); dot != std::string::npos && dot > 0)
      style.erase(dot);
    HVServices::FailOnError(m_scannedPaper->SetStyle(pf::utf8ToWideReplacing(style).c_str()));
    // Brings the totals up to date before warnFormat reads them; the question would otherwise rest
    // on the previous scan.
    rescanUpdate();
    // Numbering starts at 1 when the field is not there.
    const long long start = startWith.get() ? startWith.get()->integerValue() : 1;
    HVServices::FailOnError(m_scannedPaper->SetNumberingStart(static_cast<std::int32_t>(start)));
    if (!warnFormat()) return;
    for (std::size_t i = 0; i < m_paths.size(); ++i) {
      const fs::path paper(m_paths[i]);
      std::string extension = paper.extension().string();
      // Goes through unsigned char because tolower is undefined for negative values, which bytes
      // outside ASCII can have as a plain char.
      std::transform(extension.begin(), extension.end(), extension.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      // The copy keeps the kind of the original: "Thesis.DOCX" is saved as docx, and anything that
      // is neither odt nor docx is saved as rtf.
      const std::string type = extension == ".odt" ? "odt" : extension == ".docx" ? "docx" : "rtf";
      auto panel = pf::make<pf::SavePanel>();
      panel->setAllowedFileTypes({type});
      panel->setDirectory(Text(paper.parent_path().string()));
      // Suggests a name beside the original that tells them apart: thesis.docx in the style
      // "Journal" becomes "thesis-Journal.docx".
      panel->setNameFieldStringValue(Text(paper.stem().string() + "-" + style + "." + type));
      // Cancelling the panel skips this paper only; the next one is still offered.
      if (panel->runModal() != 1) continue;
      const std::string chosen = panel->filename().displayUtf8();
      CBasePtr<HVServices::IProgress> progress = Progress();
      HVServices::FailOnError(m_scannedPaper->FormatPaper(
          static_cast<std::int32_t>(i), pf::utf8ToWideReplacing(chosen).c_str(), progress.get()));
    }
  } catch (const short) {
    // The engine's message is queued for the user; the remaining papers are not formatted.
  }
}

// Gathers the references behind the selected rows, sorted by library, and puts them into groups
// made for this scan. References in libraries that are not open are passed over.
void OZRTFDocScanController::onBnClickedLookup(pf::Object*) {
  pf::TableView* table = matchesTableView.get();
  if (!table) return;
  try {
    CBasePtr<HVServices::IDatabaseList> open = GetOpenDatabases();
    if (!open) HVServices::FailOnError(HVServices::kErrGeneric);
    // The open libraries by path: a row names its records by library and record number.
    std::map<std::string, CBasePtr<HVServices::IDatabase>> byPath;
    for (std::int32_t i = 0; i < open->GetCount(); ++i) {
      CBasePtr<HVServices::IDatabase> library;
      CBasePtr<HVServices::IString> path;
      if (open->GetDatabaseAt(i, library.Out()) == 0 && library &&
          library->GetPath(path.Out()) == 0 && path && path->c_str())
        byPath[path->c_str()] = library;
    }
    // The same box states as for the table, so that a selected row number leads to the citation
    // the user sees.
    auto on = [](const pf::Weak<pf::Button>& b) { return b.get() && b.get()->state() != 0; };
    ScanPaper::RecordsByLibrary records;
    for (long row : table->selectedRowIndexes()) {
      const ScanPaperResult result =
          m_scanPaperResults.get_result(static_cast<std::uint32_t>(row), on(matchedCitesCheck),
                                        on(unMatchedCitesCheck), on(ambigCitesCheck));
      // The two lists run in parallel, the library's path in one and the record's number in the
      // other; the walk ends with the shorter one.
      for (std::size_t i = 0; i < result.databases.size() && i < result.recordNumbers.size(); ++i) {
        // The result holds wide text while the map's keys are UTF-8, so the path is converted
        // before it is looked up.
        auto library = byPath.find(pf::wideToUtf8Replacing(result.databases[i]));
        if (library == byPath.end()) continue;
        CBasePtr<HVServices::IString> key;
        // The number comes as decimal text, and the library turns it into the key that record
        // lists use. A record without a key is skipped.
        if (library->second->GetRecordKey(
                std::wcstoll(result.recordNumbers[i].c_str(), nullptr, 10), key.Out()) != 0 ||
            !key)
          continue;
        // Reached only with a key in hand, so a library gets an entry only when it has a record to
        // show; the first record creates the list and later ones join it.
        CBasePtr<HVServices::IRecordList>& list = records[library->second];
        if (!list) HVServices::FailOnError(open->CreateRecordList(list.Out()));
        HVServices::FailOnError(list->AddRecordKey(key->c_str()));
      }
    }
    // The first paper's extension stands for the whole scan and is passed without its dot: ".docx"
    // becomes "docx". A paper without an extension gives an empty text, which substr(1) could not
    // take.
    const std::string extension =
        m_paths.empty() ? std::string() : fs::path(m_paths.front()).extension().string();
    ScanPaper::CreateAutoGroups(ScanPaper::scanPaperAutogroupName(),
                                extension.empty() ? std::string() : extension.substr(1), records);
  } catch (const short) {
    // The engine's message is queued for the user.
  }
}

void OZRTFDocScanController::onBnClickedReScan(pf::Object*) {
  try {
    rescanUpdate();
  } catch (const short) {
    // The engine's message is queued for the user.
  }
}

void OZRTFDocScanController::onBnClickedScanNext(pf::Object* sender) {
  openScanDocumentFile(sender);
}

void OZRTFDocScanController::onBnClickedCancel(pf::Object*) {
  // Closes the window like its close button, so that windowWillClose does the cleaning up.
  if (pf::Window* w = window()) w->performClose(nullptr);
}

void OZRTFDocScanController::onBnClickedMatchedCitations(pf::Object*) {
  // The box's new state is read while the table asks for its rows, so a reload is all that is
  // needed; the same goes for the two handlers below.
  if (pf::TableView* table = matchesTableView.get()) table->reloadData();
}

void OZRTFDocScanController::onBnClickedUnmatchedCitations(pf::Object*) {
  if (pf::TableView* table = matchesTableView.get()) table->reloadData();
}

void OZRTFDocScanController::onBnClickedAmbiguousCitations(pf::Object*) {
  if (pf::TableView* table = matchesTableView.get()) table->reloadData();
}

void OZRTFDocScanController::onStyleChanged(pf::Object* sender) {
  pf::PopUpButton* popup = stylePopup.get();
  if (!popup) return;
  // The first item is a command, not a style: it opens the picker and announces nothing.
  if (popup->indexOfSelectedItem() == 0) {
    ContentManagerFactory::shared().showStylePicker(sender);
    return;
  }
  // Sent as a text, the only form that this controller's own observer accepts; the observer then
  // sets the popup.
  pf::NotificationCenter::defaultCenter().post(
      "StyleSelectionChanged", pf::Value(popup->titleOfSelectedItem().displayUtf8()));
}

// Ends the scan: forgets the papers, tells the programs that asked, removes the groups that Lookup
// made and lets the controller go.
void OZRTFDocScanController::windowWillClose(const pf::Notification&) {
  m_restart = false;
  m_paths.clear();
  m_scannedPaper.reset();
  // Must come before the requesters are cleared, as they decide who is told.
  PostScanComplete(m_requesters);
  m_requesters.clear();
  ScanPaper::DeleteAutoGroups(ScanPaper::scanPaperAutogroupName());
  // The observers' callbacks hold a plain pointer to this controller, so they have to be gone
  // before it is.
  pf::NotificationCenter::defaultCenter().removeObserver(this);
  // The next request makes a new controller; this one goes once the close is over.
  pf::Ref<OZRTFDocScanController> keep = Instance();
  Instance() = nullptr;
  // The task does nothing but carry a reference. The local one ends with this method, while the
  // window is still closing; the copy keeps the controller alive until the run loop gets to the
  // task.
  pf::Runtime::current().mainRunLoop().perform([keep] {});
}

void OZRTFDocScanController::registerNibs(pf::NibRegistry& nibs) {
  // Builds the window in code whenever loadScanWindow asks for this name; the owner is the
  // controller being loaded.
  nibs.add(kNibName, [](pf::NibContext& nib) {
    auto& owner = nib.owner<OZRTFDocScanController>();
    auto window = nib.make<pf::Window>(pf::Rect(0, 0, 620, 480));
    window->setTitle(Common::localized("RTF Document Scan"));
    pf::View* content = window->contentView();
    auto label = [&](pf::Rect frame, const pf::String& text) {
      auto field = nib.make<pf::TextField>(frame);
      field->setStringValue(text);
      field->setEditable(false);
      content->addSubview(field);
      return field;
    };
    auto library = label(pf::Rect(20, 446, 580, 20), pf::String());
    // Makes a box that sends its action to the controller. The action is found by name, so the
    // text must match an entry in methods().
    auto check = [&](double x, const char* title, const char* action) {
      auto box = nib.make<pf::Button>(pf::Rect(x, 412, 130, 24), Common::localized(title));
      box->setButtonType(pf::ButtonType::Switch);
      box->setTarget(&owner);
      box->setAction(pf::Selector(action));
      content->addSubview(box);
      return box;
    };
    auto matched = check(20, "Matched", "onBnClickedMatchedCitations:");
    auto matchedN = label(pf::Rect(150, 412, 50, 24), pf::String(u"0"));
    auto unmatched = check(220, "Unmatched", "onBnClickedUnmatchedCitations:");
    auto unmatchedN = label(pf::Rect(350, 412, 50, 24), pf::String(u"0"));
    auto ambiguous = check(420, "Ambiguous", "onBnClickedAmbiguousCitations:");
    auto ambiguousN = label(pf::Rect(550, 412, 50, 24), pf::String(u"0"));
    auto scroll = nib.make<pf::ScrollView>(pf::Rect(20, 110, 580, 290));
    auto table = nib.make<pf::TableView>(pf::Rect(0, 0, 580, 290));
    // Headed, so that the counts read as each citation's matching references.
    table->setHeaderView(pf::make<pf::TableHeaderView>(pf::Rect(0, 0, 580, 17)));
    auto citationColumn = pf::make<pf::TableColumn>("citation", 480);
    citationColumn->setTitle(Common::localized("Citation"));
    table->addTableColumn(citationColumn);
    auto matchesColumn = pf::make<pf::TableColumn>(kMatchesColumn, 90);
    matchesColumn->setTitle(Common::localized("Matches"));
    table->addTableColumn(matchesColumn);
    table->setDataSource(&owner);
    scroll->setDocumentView(table);
    content->addSubview(scroll);
    auto popup = nib.make<pf::PopUpButton>(pf::Rect(20, 70, 260, 26));
    // Has to stay the first item: filling the list keeps it, and the handlers treat index 0 as the
    // request for the picker.
    popup->addItemWithTitle(Common::localized("Select Another Style..."));
    popup->setTarget(&owner);
    popup->setAction(pf::Selector("onStyleChanged:"));
    content->addSubview(popup);
    label(pf::Rect(300, 70, 140, 24), Common::localized("Start numbering with"));
    auto start = nib.make<pf::TextField>(pf::Rect(450, 70, 60, 24));
    start->setStringValue(pf::String(u"1"));
    content->addSubview(start);
    const DialogButtons button = DialogButtons(nib, owner, content).inRow(20, 28, 100);
    // Only this button is kept for the controller, because its enabled state follows the
    // selection; the others just send their actions.
    auto lookup = button(20, Common::localized("Lookup"), "onBnClickedLookup:");
    (void)button(130, Common::localized("Rescan"), "onBnClickedReScan:");
    (void)button(240, Common::localized("Scan Next..."), "onBnClickedScanNext:");
    (void)button(390, Common::localized("Cancel"), "onBnClickedCancel:", u"\x1b");
    (void)button(500, Common::localized("Format"), "onBnClickedFormat:", u"\r");
    nib.connect([&owner, window, library, matched, matchedN, unmatched, unmatchedN, ambiguous,
                 ambiguousN, table, popup, start, lookup] {
      owner.setWindow(window);
      // As the delegate the controller hears windowWillClose, on which all the cleaning up
      // depends.
      window->setDelegate(&owner);
      owner.libraryLabel = library;
      owner.matchedCitesCheck = matched;
      owner.matchedCount = matchedN;
      owner.unMatchedCitesCheck = unmatched;
      owner.unmatchedCount = unmatchedN;
      owner.ambigCitesCheck = ambiguous;
      owner.ambigCount = ambiguousN;
      owner.matchesTableView = table;
      owner.stylePopup = popup;
      owner.startWith = start;
      owner.lookupButton = lookup;
    });
    return true;
  });
}

const pf::MethodTable& OZRTFDocScanController::methods() const {
  // Built once, on top of the window controller's own methods. The names are the link between the
  // controls and the code: renaming an action means changing it here and where the window is
  // built.
  static const auto table =
      pf::MethodTable::of<OZRTFDocScanController>(pf::WindowController::classMethods())
          .action("onBnClickedFormat:", &OZRTFDocScanController::onBnClickedFormat)
          .action("onBnClickedLookup:", &OZRTFDocScanController::onBnClickedLookup)
          .action("onBnClickedReScan:", &OZRTFDocScanController::onBnClickedReScan)
          .action("onBnClickedScanNext:", &OZRTFDocScanController::onBnClickedScanNext)
          .action("onBnClickedCancel:", &OZRTFDocScanController::onBnClickedCancel)
          .action("onBnClickedMatchedCitations:",
                  &OZRTFDocScanController::onBnClickedMatchedCitations)
          .action("onBnClickedUnmatchedCitations:",
                  &OZRTFDocScanController::onBnClickedUnmatchedCitations)
          .action("onBnClickedAmbiguousCitations:",
                  &OZRTFDocScanController::onBnClickedAmbiguousCitations)
          .action("onStyleChanged:", &OZRTFDocScanController::onStyleChanged)
          .action("beginRTFDocumentScan:", &OZRTFDocScanController::beginRTFDocumentScan);
  return table;
}

// --- the menu's target

OZScanDocumentActionHandler& OZScanDocumentActionHandler::shared() {
  // Kept for as long as the program runs, so the submenu items that name it as their target do not
  // lose it.
  static const pf::Ref<OZScanDocumentActionHandler> handler =
      pf::make<OZScanDocumentActionHandler>();
  return *handler;
}

// Reads the list from one preference text, paths joined by semicolons, the latest first; it is
// empty when nothing is stored.
std::vector<std::string> OZScanDocumentActionHandler::recentPapers() {
  std::vector<std::string> papers;
  pf::UserDefaults* defaults = pf::UserDefaults::standardIfAny();
  const std::optional<std::string> joined =
      defaults ? defaults->stringForKey(OZRTFDocScanController::kRecentPapers) : std::nullopt;
  if (!joined) return papers;
  for (std::size_t start = 0; start < joined->size();) {
    // After the last semicolon find gives npos, which min turns into the end of the text. In
    // "a;;b" the ends are 1, 2 and 4; the middle piece is empty and is skipped, leaving a and b.
    const std::size_t end = std::min(joined->find(';', start), joined->size());
    if (end > start) papers.push_back(joined->substr(start, end - start));
    start = end + 1;
  }
  return papers;
}

namespace {

void StorePapers(const std::vector<std::string>& papers) {
  pf::UserDefaults* defaults = pf::UserDefaults::standardIfAny();
  if (!defaults) return;
  // An empty list removes the key, so that no empty text is left in the preferences.
  if (papers.empty()) {
    defaults->removeObjectForKey(OZRTFDocScanController::kRecentPapers);
    return;
  }
  std::string joined;
  for (const std::string& paper : papers)
    joined += (joined.empty() ? "" : ";") + paper;
  (void)defaults->setObject(OZRTFDocScanController::kRecentPapers, pf::Value(joined));
}

}  // namespace

void OZScanDocumentActionHandler::rememberPaper(const std::string& path) {
  std::vector<std::string> papers = recentPapers();
  // A paper that is already listed moves to the front and does not appear twice.
  if (auto it = std::find(papers.begin(), papers.end(), path); it != papers.end()) papers.erase(it);
  papers.insert(papers.begin(), path);
  // A call lengthens the list by one at most, so dropping the oldest entry is enough to keep to
  // the limit.
  if (papers.size() > OZRTFDocScanController::kMaxRecentPapers) papers.pop_back();
  StorePapers(papers);
}

// Returns the recent papers that still exist and forgets the others.
std::vector<std::string> OZScanDocumentActionHandler::validateFormatPaperPrefs() {
  std::vector<std::string> papers = recentPapers();
  bool dropped = false;
  // Goes from the end, so that erasing an entry does not move those still to be checked.
  for (std::size_t i = papers.size(); i-- > 0;) {
    std::error_code ec;
    // With an error code, exists does not throw; a path that cannot be examined counts as gone.
    if (fs::exists(papers[i], ec)) continue;
    papers.erase(papers.begin() + static_cast<long>(i));
    dropped = true;
  }
  // The preferences are written only when an entry was dropped, as this runs each time the menu is
  // validated.
  if (dropped) StorePapers(papers);
  return papers;
}

// Fills the submenu again below its first item and tells whether papers were added. The first item
// stays because it is the command that opens a paper, and without papers there is no separator
// either.
bool OZScanDocumentActionHandler::updateFormatPaperSubmenus_arrayPapers(
    pf::MenuItem& parent, const std::vector<std::string>& papers) {
  pf::Menu* submenu = parent.submenu();
  if (!submenu) return false;
  while (submenu->numberOfItems() > 1)
    submenu->removeItemAtIndex(submenu->numberOfItems() - 1);
  if (papers.empty()) return false;
  submenu->addItem(pf::MenuItem::separatorItem());
  for (std::size_t i = 0; i < papers.size(); ++i) {
    auto item = submenu->addItemWithTitle(Text(fs::path(papers[i]).filename().string()),
                                          "formatPapersSubmenuAction:", u"");
    // The title shows only the file name, so the full path travels with the item;
    // formatPapersSubmenuAction reads it from there.
    item->setRepresentedObject(pf::Value(papers[i]));
    item->setTag(static_cast<long>(i));
    item->setTarget(this);
    item->setEnabled(true);
  }
  return true;
}

void OZScanDocumentActionHandler::buildFormatPaperSubmenus(pf::MenuItem& item) {
  const std::vector<std::string> papers = validateFormatPaperPrefs();
  pf::Menu* menu = item.menu();
  pf::Menu* above = menu ? menu->supermenu() : nullptr;
  if (!above) return;
  // The item sits inside the submenu to be filled, so its parent is found by going one menu up and
  // looking for the entry whose submenu is this one.
  for (const auto& parent : above->items())
    if (parent->submenu() == menu) {
      (void)updateFormatPaperSubmenus_arrayPapers(*parent, papers);
      return;
    }
}

bool OZScanDocumentActionHandler::validateMenuItem(pf::MenuItem& item) {
  if (item.action().text() == "openScanDocumentFile:") {
    // The original title is kept the first time, before it can be replaced, so that it can be put
    // back once the scan is closed.
    if (scanDocumentMenuItemTitle.empty()) scanDocumentMenuItemTitle = item.title().displayUtf8();
    item.setTitle(OZRTFDocScanController::existing() ? Common::localized("Scan Next...")
                                                     : Text(scanDocumentMenuItemTitle));
    // Done at validation, so the list is current whenever the menu is about to be used.
    buildFormatPaperSubmenus(item);
    return true;
  }
  // Of the other items only the recent papers are enabled here.
  return item.action().text() == "formatPapersSubmenuAction:";
}

void OZScanDocumentActionHandler::openScanDocumentFile(pf::Object* sender) {
  OZRTFDocScanController::sharedInstance().openScanDocumentFile(sender);
}

void OZScanDocumentActionHandler::formatPapersSubmenuAction(pf::Object* sender) {
  auto* item = dynamic_cast<pf::MenuItem*>(sender);
  const std::string* path = item ? item->representedObject().ifString() : nullptr;
  if (!path) return;
  // Copied, because the text belongs to the menu item and is needed until after the scan.
  const std::string paper = *path;
  if (OZRTFDocScanController::sharedInstance().processDocumentFile_outFile_scanNext_sender(
          paper, paper, true, sender))
    rememberPaper(paper);
}

const pf::MethodTable& OZScanDocumentActionHandler::methods() const {
  static const auto table =
      pf::MethodTable::of<OZScanDocumentActionHandler>(pf::Object::classMethods())
          .action("openScanDocumentFile:", &OZScanDocumentActionHandler::openScanDocumentFile)
          .action("formatPapersSubmenuAction:",
                  &OZScanDocumentActionHandler::formatPapersSubmenuAction)
          .method("validateMenuItem:", &OZScanDocumentActionHandler::validateMenuItem);
  return table;
}

// Scans a paper sent by another program. The sender is added only once the scan has worked, so a
// program whose paper failed gets false and is not listed for the closing notice. Earlier senders
// stay listed until the window closes, even though a new paper replaces theirs.
bool ScanPaperForServices(const std::string& path, pid_t requester) {
  OZRTFDocScanController& controller = OZRTFDocScanController::sharedInstance();
  if (!controller.scanFromServicesFile_outputFile(path, path)) return false;
  controller.addRequester(requester);
  return true;
}
