/*
 * Runs the preferences window: a tree of rows on one side, a box showing one panel at a time, and
 * the loading, marking and saving of what the panels edit. Panels are known by number, which
 * indexes their views, their dirty marks and a table of operations. Edits reach controlChanged or
 * controlTextDidChange, which mark the current panel or hand over to that panel's own code;
 * setEditedFlag then brings the buttons up to date. Saving runs over the marked panels and
 * announces the result as a bit mask. Loads run with action rerouting suspended, so that filling
 * the controls marks nothing.
 */
#include "app/preferences/Window/PreferencesController.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "app/core/Application/ApplicationDefaults.h"
#include "app/core/Common/Text/LocalString.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/Window/MainMenuNib.h"
#include "app/core/Window/OZBasicAlert.h"
#include "app/core/Window/PreferencesFactory.h"
#include "app/preferences/Window/ChangeCaseDataSource.h"
#include "app/preferences/Window/CompareFieldsDataSource.h"
#include "app/preferences/Window/IgnoreInAuthorFieldsDataSource.h"
#include "app/preferences/Window/IgnoreInTitleFieldsDataSource.h"
#include "app/preferences/Window/OZDefaultLibraryDataSource.h"
#include "app/preferences/Window/RefloomPreferencesWindow.h"
#include "foundation/Common/CaughtFailure.h"
#include "foundation/Common/Preferences.h"
#include "pf/Bundle.h"
#include "pf/MethodTable.h"
#include "pf/NotificationCenter.h"
#include "pf/PlistCodec.h"
#include "pf/Runtime.h"
#include "pf/UserDefaults.h"
#include "pf/ui/Application.h"
#include "pf/ui/Menu.h"
#include "pf/ui/MenuItem.h"

namespace {

using Common::localized;
using P = PreferencesController;

// The close item of the main menu's second menu.
pf::MenuItem* PrefsCloseItem() {
  pf::Menu* bar = pf::Application::shared().mainMenu();
  // The second menu has index 1, so a bar with fewer than two items has none. Each missing link on
  // the way gives null, which the callers check.
  if (!bar || bar->numberOfItems() < 2) return nullptr;
  pf::MenuItem* file = bar->itemAtIndex(1);
  pf::Menu* menu = file ? file->submenu() : nullptr;
  if (!menu) return nullptr;
  // Searched by tag, since the window's main-status handlers change the item's title.
  for (const auto& item : menu->items())
    if (item->tag() == Refloom::CoreWindow::kFileCloseItemTag) return item.get();
  return nullptr;
}

// Turns property list rows into tree items, calling itself for nested rows. A row is an array
// whose first element is the title string and whose other elements are child rows. Anything that
// is not an array gives an empty list.
std::vector<pf::Ref<PreferencesTreeItem>> ParsePanelTree(const pf::Value& rows) {
  std::vector<pf::Ref<PreferencesTreeItem>> items;
  const pf::Value::Array* array = rows.ifArray();
  if (!array) return items;
  for (const pf::Value& row : *array) {
    const pf::Value::Array* parts = row.ifArray();
    // A malformed row is dropped together with its children; its siblings are still read.
    if (!parts || parts->empty() || !(*parts)[0].ifString()) continue;
    auto item = pf::make<PreferencesTreeItem>(*(*parts)[0].ifString());
    // The elements after the title are wrapped as an array of their own, so ["A", ["B/3"],
    // ["C/4"]] gives A the children B/3 and C/4, and ["B/3"] gives B/3 none.
    item->children = ParsePanelTree(pf::Value(pf::Value::Array(parts->begin() + 1, parts->end())));
    items.push_back(item);
  }
  return items;
}

// The panels' loads in the order every opening makes them (and their help topics are
// looked for).
constexpr int kLoadOrder[P::kPanelCount] = {
    P::kLibrariesPanel,  P::kDisplayFontsPanel, P::kReferenceTypesPanel, P::kTempCitesPanel,
    P::kSortingPanel,    P::kChangeCasePanel,   P::kFormattingPanel,     P::kDisplayFieldsPanel,
    P::kDuplicatesPanel, P::kFolderLocsPanel,   P::kTermListsPanel,      P::kOpenURLPanel,
    P::kSyncPanel,       P::kFindFullTextPanel, P::kReadStatusPanel,     P::kPdfHandlingPanel};

}  // namespace

// ---- PreferencesTreeItem

PreferencesTreeItem::PreferencesTreeItem(std::string title) : m_title(std::move(title)) {
  setAttributedString(pf::AttributedString(localized(label().c_str())));
}

std::string PreferencesTreeItem::label() const {
  // The last slash separates the label from the panel number: "Sorting/11" gives "Sorting", and
  // "A/B/3" gives "A/B". A title without a slash is the label as it stands.
  const std::size_t slash = m_title.rfind('/');
  return slash == std::string::npos ? m_title : m_title.substr(0, slash);
}

// The number after the last slash, or none for a title without a slash, which marks a row that has
// no panel of its own. The range is not checked here; callers do that through panelView or their
// own test.
std::optional<int> PreferencesTreeItem::panel() const {
  const std::size_t slash = m_title.rfind('/');
  if (slash == std::string::npos) return std::nullopt;
  try {
    // stoi reports both text without digits and a number too large for int with exceptions derived
    // from logic_error. It stops at the first non-digit, so "3x" gives 3.
    return std::stoi(m_title.substr(slash + 1));
  } catch (const std::logic_error&) {
    // No number after the slash: the text's integer value is 0.
    return 0;
  }
}

// ---- the controller

PreferencesController::PreferencesController() : pf::WindowController(kNibName) {
  // Read before the window loads, so the outline finds its rows when it first asks for them.
  m_prefsArray = readPanelTree();
}

PreferencesController::~PreferencesController() {
  // Observers and the rerouter's hold on a panel view end here, since both lead back to this
  // object.
  pf::NotificationCenter::defaultCenter().removeObserver(this);
  if (actionRerouter) actionRerouter->detachView();
}

PreferencesController* PreferencesController::sharedInstance() {
  PreferencesFactory* factory = PreferencesFactory::GetPreferencesFactory();
  // Null when there is no factory, when it has no controller yet, or when its controller is of
  // another type.
  return factory ? dynamic_cast<PreferencesController*>(factory->prefsController()) : nullptr;
}

const std::array<PreferencesController::PanelOps, PreferencesController::kPanelCount>&
PreferencesController::panelTable() {
  // Rows stand in the order of the panel numbers, because the table is indexed by them. The
  // members are the help topic, then the defaults, load and save operations. A new panel needs its
  // row at its own number: a row left out would still compile, but with null member pointers that
  // must not be called.
  static const std::array<PanelOps, kPanelCount> table = {{
      {"ChangeCase", &P::setDefaultChangeCasePrefs, &P::getCurrentChangeCasePrefs,
       &P::saveChangeCasePrefs},
      {"DisplayFields", &P::setDefaultDisplayFieldsPrefs, &P::getCurrentDisplayFieldsPrefs,
       &P::saveDisplayFieldsPrefs},
      {"DisplayFonts", &P::setDefaultDisplayFontsPrefs, &P::getCurrentDisplayFontsPrefs,
       &P::saveDisplayFontsPrefs},
      {"Duplicates", &P::setDefaultDuplicatesPrefs, &P::getCurrentDuplicatesPrefs,
       &P::saveDuplicatesPrefs},
      {"FindFullText", &P::setDefaultFindFullTextPrefs, &P::getCurrentFindFullTextPrefs,
       &P::saveFindFullTextPrefs},
      {"FolderLocations", &P::setDefaultFolderLocsPrefs, &P::getCurrentFolderLocsPrefs,
       &P::saveFolderLocsPrefs},
      {"Formatting", &P::setDefaultFormattingPrefs, &P::getCurrentFormattingPrefs,
       &P::saveFormattingPrefs},
      {"Libraries", &P::setDefaultLibrariesPrefs, &P::getCurrentLibrariesPrefs,
       &P::saveCurrentLibrariesPrefs},
      {"PdfHandling", &P::setDefaultPdfHandlingPrefs, &P::getCurrentPdfHandlingPrefs,
       &P::savePdfHandlingPrefs},
      {"HIDD_PROPPAGE_READSTATUS", &P::setDefaultReadStatusPrefs, &P::getCurrentReadStatusPrefs,
       &P::saveReadStatusPrefs},
      {"ReferenceTypes", &P::setDefaultRefTypesPrefs, &P::getCurrentRefTypesPrefs,
       &P::saveRefTypesPrefs},
      {"Sorting", &P::setDefaultSortingPrefs, &P::getCurrentSortingPrefs, &P::saveSortingPrefs},
      {"HIDD_SYNC_ACTIVATION", &P::setDefaultOZWebPrefs, &P::getCurrentOZWebPrefs,
       &P::saveOZWebPrefs},
      {"TemporaryCitations", &P::setDefaultTempCitesPrefs, &P::getCurrentTempCitesPrefs,
       &P::saveTempCitesPrefs},
      {"TermLists", &P::setDefaultTermListPrefs, &P::getCurrentTermListPrefs,
       &P::saveTermListPrefs},
      {"OpenURL", &P::setDefaultOpenURLPrefs, &P::getCurrentOpenURLPrefs, &P::saveOpenURLPrefs},
  }};
  return table;
}

// Gives an empty tree when the bundle, the file, its decoding or the "Preferences Tree" key fails,
// and the window then has no rows.
std::vector<pf::Ref<PreferencesTreeItem>> PreferencesController::readPanelTree() {
  pf::Ref<pf::Bundle> bundle = pf::Bundle::mainBundle();
  if (!bundle) return {};
  // The tree is read from the English folder whatever the user's language; the labels are
  // localized later, one by one.
  std::ifstream in(bundle->resourcePath() / "English.lproj" / kTreeResource, std::ios::binary);
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  std::optional<pf::Value> parsed = pf::PlistCodec::decode(text.str());
  const pf::Value* tree = parsed ? parsed->find("Preferences Tree") : nullptr;
  return tree ? ParsePanelTree(*tree) : std::vector<pf::Ref<PreferencesTreeItem>>{};
}

bool PreferencesController::isPanelDirty(int panel) const {
  // A number outside the range counts as clean, so callers can pass an unchecked one.
  return panel >= 0 && panel < kPanelCount && panelIsDirty[static_cast<std::size_t>(panel)];
}

pf::View* PreferencesController::panelView(int panel) const {
  // Null for a number outside the range as well as for a panel without a view, which lets callers
  // test both at once.
  return panel >= 0 && panel < kPanelCount ? panelArray[static_cast<std::size_t>(panel)].get()
                                           : nullptr;
}

bool PreferencesController::anyPanelDirty() const {
  for (bool dirty : panelIsDirty)
    if (dirty) return true;
  return false;
}

void PreferencesController::windowDidLoad() {
  m_currentPanel = 0;
  showPanel(kLibrariesPanel);
  m_currentPanel = 0;
  // The rerouter reports actions of controls in the attached panel to controlChanged, so the
  // panels' controls need no connection of their own for marking.
  actionRerouter = pf::make<ActionRerouter>();
  actionRerouter->setTarget(this);
  actionRerouter->setAction(pf::Selector("controlChanged:"));
  if (pf::Button* learnMore = buttonLearnMore.get()) {
    learnMore->setBordered(false);
    learnMore->setContentTintColor(pf::Color::linkColor());
  }
  // A click selects a row without an action: the selection's notice switches the panel.
  if (pf::OutlineView* outline = m_prefsOutlineView.get()) {
    // The handler holds the controller weakly and locks it for the call. The notice is limited to
    // this outline, so that selections in the panels' own tables do not switch panels.
    pf::Weak<PreferencesController> self(this);
    pf::NotificationCenter::defaultCenter().addObserver(
        this, pf::TableView::SelectionDidChangeNotification,
        pf::Value(pf::Ref<pf::Object>(outline)), [self](const pf::Notification&) {
          if (auto controller = self.lock()) controller->outlineViewSelectionDidChange(nullptr);
        });
  }
}

// Opens the window on a panel, or brings an open one forward. Only a window that was not visible
// is reloaded from the stored values.
void PreferencesController::showPreferences(int panel) {
  pf::Window* w = window();
  if (!w) {
    pf::Runtime::current().log("Load of Preferences NIB failed");
    return;
  }
  // An unknown number opens the Libraries panel.
  if (panel < 0 || panel >= kPanelCount) panel = kLibrariesPanel;
  // A window on the screen keeps what is typed in it; a closed one is loaded again, once
  // the user has said what becomes of edits left in it.
  if (!w->isVisible()) {
    // The question comes before the load, because the load overwrites the controls that still hold
    // the edits.
    if (anyPanelDirty()) settleUnsavedEdits();
    getCurrentPrefValues();
    // What the panels show now is what is stored: nothing is changed yet.
    panelIsDirty.fill(false);
  }
  if (RefloomPreferencesWindow* prefsWindow = preferencesWindow.get())
    prefsWindow->setFontChangeTarget(this);
  w->makeKeyAndOrderFront();
  selectRowOfPanel(panel);
  // Comes after the row is selected, since the Revert button depends on the selected row's panel.
  setEditedFlag();
}

bool PreferencesController::settleUnsavedEdits() {
  const long answer = OZBasicAlert(
      localized("Refloom"),
      localized("Some preferences were changed and not saved. Save them before they are shown "
                "again?"),
      localized("Save"), localized("Don't Save"), std::nullopt);
  // Only answer 1 saves. With the other button the edits stay in the controls until
  // showPreferences loads over them.
  if (answer == 1) doSavePreferences(nullptr);
  return true;
}

void PreferencesController::selectRowOfPanel(int panel) {
  pf::OutlineView* outline = m_prefsOutlineView.get();
  if (outline) {
    // Rows are searched by their panel number, because a row's position depends on the tree and on
    // which parents are expanded.
    long row = -1;
    for (long r = 0; r < outline->numberOfRows(); ++r) {
      auto* item = dynamic_cast<PreferencesTreeItem*>(outline->itemAtRow(r));
      if (item && item->panel() == panel) {
        row = r;
        break;
      }
    }
    // With no visible row for the panel, the row at the same position is selected if there is one.
    if (row < 0 && panel < outline->numberOfRows()) row = panel;
    if (row >= 0) outline->selectRowIndexes_byExtendingSelection({row}, false);
  }
  // The row may have been selected already: the panel is shown either way.
  showPanel(panel);
  Common::Preferences::iPrefsLastSelectedPanel = panel;
  if (actionRerouter) {
    // The view is taken from m_currentPanel rather than from the argument: showPanel leaves the
    // old number in place when the asked panel has no view.
    if (pf::View* v = panelView(m_currentPanel)) actionRerouter->attachView(*v);
    actionRerouter->beginRerouting();
  }
}

void PreferencesController::showPanel(int panel) {
  pf::Box* box = m_panelBox.get();
  pf::View* v = panelView(panel);
  // Returning before m_currentPanel changes keeps the number in step with what the box shows.
  if (!box || !v) return;
  m_currentPanel = panel;
  // The loop works on its own list, since removing a view changes the box's subviews.
  const std::vector<pf::Ref<pf::View>> shown = box->subviews();
  for (const pf::Ref<pf::View>& old : shown)
    if (old.get() != v) old->removeFromSuperview();
  // A panel already in the box is left as it is, neither resized nor added again.
  if (v->superview() != box) {
    v->setFrame(box->bounds());
    box->addSubview(pf::Ref<pf::View>(v));
  }
}

// ---- the panel list

long PreferencesController::outlineView_numberOfChildrenOfItem(pf::OutlineView&, pf::Object* item) {
  // A null item stands for the root, whose children are the top rows.
  if (!item) return static_cast<long>(m_prefsArray.size());
  auto* row = dynamic_cast<PreferencesTreeItem*>(item);
  return row ? static_cast<long>(row->children.size()) : 0;
}

pf::Ref<pf::Object> PreferencesController::outlineView_child_ofItem(pf::OutlineView&, long index,
                                                                    pf::Object* item) {
  const std::vector<pf::Ref<PreferencesTreeItem>>* rows = &m_prefsArray;
  // The top rows are used unless the item is a tree row; the index is then checked against
  // whichever list was chosen.
  if (auto* row = dynamic_cast<PreferencesTreeItem*>(item)) rows = &row->children;
  if (index < 0 || index >= static_cast<long>(rows->size())) return nullptr;
  return (*rows)[static_cast<std::size_t>(index)];
}

bool PreferencesController::outlineView_isItemExpandable(pf::OutlineView&, pf::Object* item) {
  auto* row = dynamic_cast<PreferencesTreeItem*>(item);
  return row && !row->children.empty();
}

pf::Value PreferencesController::outlineView_objectValueForTableColumn_byItem(
    pf::Object* item) const {
  auto* row = dynamic_cast<PreferencesTreeItem*>(item);
  // If the localized text cannot be given as UTF-8, the unlocalized label is shown.
  return row ? pf::Value(localized(row->label().c_str()).utf8().value_or(row->label()))
             : pf::Value();
}

void PreferencesController::outlineViewSelectionDidChange(pf::Object*) {
  pf::OutlineView* outline = m_prefsOutlineView.get();
  if (!outline) return;
  const long row = outline->selectedRow();
  // With no selection the panel on show stays, and so do its marks.
  if (row < 0) return;
  auto* item = dynamic_cast<PreferencesTreeItem*>(outline->itemAtRow(row));
  if (item)
    if (std::optional<int> panel = item->panel(); panel && panelView(*panel)) {
      showPanel(*panel);
      Common::Preferences::iPrefsLastSelectedPanel = *panel;
    }
  // The rerouter has to follow the box: left on the former panel, it would miss the controls now
  // on show.
  if (actionRerouter) {
    if (pf::View* v = panelView(m_currentPanel)) actionRerouter->attachView(*v);
    actionRerouter->beginRerouting();
  }
  setEditedFlag();
}

// The panel that Revert and the defaults button act on, or -1 when nothing is selected, the row
// has no panel or its number is out of range. Unlike m_currentPanel it follows the outline's
// selection, so the two can differ while a heading is selected.
int PreferencesController::selectedRowPanel() const {
  pf::OutlineView* outline = m_prefsOutlineView.get();
  if (!outline) return -1;
  const long row = outline->selectedRow();
  if (row < 0) return -1;
  auto* item = dynamic_cast<PreferencesTreeItem*>(outline->itemAtRow(row));
  std::optional<int> panel = item ? item->panel() : std::nullopt;
  return panel && *panel >= 0 && *panel < kPanelCount ? *panel : -1;
}

// ---- marks, save, revert and defaults

void PreferencesController::setPanelDirty(int panel) {
  if (panel < 0 || panel >= kPanelCount) return;
  panelIsDirty[static_cast<std::size_t>(panel)] = true;
  setEditedFlag();
}

// Derives the window's edited state and both buttons from the marks. Save looks at all panels,
// Revert only at the selected one, so this must run after a change of marks and after a change of
// selection.
void PreferencesController::setEditedFlag() {
  const bool any = anyPanelDirty();
  // window() is asked for only once the window is loaded, so updating the flag cannot be what
  // loads it.
  if (pf::Window* w = isWindowLoaded() ? window() : nullptr) w->setDocumentEdited(any);
  if (pf::Button* save = m_saveButton.get()) save->setEnabled(any);
  const int shown = selectedRowPanel();
  if (pf::Button* revert = m_revertButton.get())
    revert->setEnabled(isPanelDirty(shown < 0 ? 0 : shown));
}

void PreferencesController::controlChanged(pf::Object* sender) {
  auto* view = dynamic_cast<pf::View*>(sender);
  // Views with tags from kUntrackedTag upwards are exempt: using them does not count as an edit. A
  // sender that is no view is still counted.
  if (view && view->tag() >= kUntrackedTag) return;
  setPanelDirty(m_currentPanel);
}

void PreferencesController::controlTextDidChange(const pf::Notification& n) {
  // Typing in the change case and sorting panels only goes to their own button handlers and sets
  // no mark here; in the other panels it marks the panel at once.
  switch (m_currentPanel) {
    case kChangeCasePanel:
      setChangeCasePanelButtons(n);
      break;
    case kSortingPanel:
      setSortPanelAuthorTitleButtons(n);
      break;
    case kTempCitesPanel:
      tempCitesSetExamples();
      panelIsDirty[kTempCitesPanel] = true;
      break;
    default:
      // The index needs no check: m_currentPanel starts at 0 when the window loads, and showPanel
      // accepts only numbers that have a view.
      panelIsDirty[static_cast<std::size_t>(m_currentPanel)] = true;
      break;
  }
  setEditedFlag();
}

bool PreferencesController::runPanelOperation(int panel, void (PreferencesController::*op)()) {
  // Holds the controller until the rerouter is restored, even if the operation releases the last
  // other reference.
  pf::Ref<PreferencesController> keep(this);
  // Remembered so that rerouting is resumed only if it was on. Both handlers below swallow the
  // exception, so the resuming step is reached after a failure too.
  const bool rerouting = actionRerouter && actionRerouter->isRerouting();
  // Controls set by the program are no user's change.
  if (rerouting) actionRerouter->endRerouting();
  bool done = false;
  try {
    (this->*op)();
    done = true;
  } catch (short) {
    // An engine failure: its alert is queued, and the panel's operation ended there.
  } catch (...) {
    Common::LogCaught();
  }
  if (rerouting) actionRerouter->beginRerouting();
  (void)panel;
  return done;
}

bool PreferencesController::runPanelSave(int panel) {
  pf::Ref<PreferencesController> keep(this);
  try {
    // The table is indexed unchecked, so the caller must pass a valid number. The save's own false
    // means that the panel refused, and it is passed on like a failure.
    return (this->*panelTable()[static_cast<std::size_t>(panel)].save)();
  } catch (short) {
    // The alert is queued; the panel stays marked and the other panels are saved.
    return false;
  } catch (...) {
    Common::LogCaught();
    return false;
  }
}

void PreferencesController::getCurrentPrefValues() {
  // A missing DefaultStyleName is taken to mean that no preferences are stored yet, so the
  // defaults run before the loads.
  if (!GetPreferenceValue("DefaultStyleName")) setDefaultPrefs();
  // A panel that fails to load does not stop the others, since runPanelOperation absorbs its
  // exception.
  for (int panel : kLoadOrder)
    (void)runPanelOperation(panel, panelTable()[static_cast<std::size_t>(panel)].load);
}

void PreferencesController::setDefaultPrefs() {
  for (int panel : kLoadOrder)
    (void)runPanelOperation(panel, panelTable()[static_cast<std::size_t>(panel)].defaults);
}

void PreferencesController::doSetDefault(pf::Object*) {
  const int panel = selectedRowPanel();
  if (panel < 0) return;
  (void)runPanelOperation(panel, panelTable()[static_cast<std::size_t>(panel)].defaults);
  // The panel is marked explicitly because rerouting was suspended during the operation; the mark
  // makes the next save include it.
  setPanelDirty(panel);
}

void PreferencesController::doRevertPanel(pf::Object*) {
  const int panel = selectedRowPanel();
  if (panel < 0) return;
  (void)runPanelOperation(panel, panelTable()[static_cast<std::size_t>(panel)].load);
  // Cleared after the load, so that a mark set while the controls were being filled does not
  // remain.
  panelIsDirty[static_cast<std::size_t>(panel)] = false;
  setEditedFlag();
}

// Saves the marked panels, then tells observers and the engine. The mask has one bit for each
// panel saved: if panels 0 and 11 succeed, it is 1 + 2048 = 2049, and a marked panel that fails
// adds nothing. Its 32 bits limit the number of panels.
void PreferencesController::doSavePreferences(pf::Object*) {
  pf::Ref<PreferencesController> keep(this);
  std::uint32_t mask = 0;
  for (int panel = 0; panel < kPanelCount; ++panel) {
    auto& dirty = panelIsDirty[static_cast<std::size_t>(panel)];
    if (!dirty) continue;
    // Cleared before the save rather than after it, so that a mark set again during a successful
    // save survives.
    dirty = false;
    // A refused or failed panel keeps its mark, and nobody is told it changed.
    if (runPanelSave(panel))
      mask |= std::uint32_t(1) << panel;
    else
      dirty = true;
  }
  // The buttons are refreshed before anyone is told, so observers find the window's state already
  // up to date. The notices go out even when the mask is 0.
  setEditedFlag();
  postPrefsChange(mask);
  tellEnginePreferencesChanged();
}

void PreferencesController::postPrefsChange(std::uint32_t mask) {
  // Widening from unsigned 32 bits to signed 64 keeps the value non-negative, even with the top
  // bit set.
  pf::NotificationCenter::defaultCenter().post(kPrefsChangeNotification,
                                               pf::Value(static_cast<std::int64_t>(mask)));
}

void PreferencesController::tellEnginePreferencesChanged() {
  // Without the engine's extension there is nobody to tell, and the saved values stand.
  if (Refloom::IUIServicesExtension* ui = GetUIServiceExtension()) (void)ui->PreferencesChanged();
}

// ---- help, menus, folders, user defaults

pf::String PreferencesController::secretIdentity() const {
  // Answers the help topic of the panel actually in the box, found by comparing views, so it does
  // not rely on m_currentPanel. With no panel there, the window's title is the answer, or an empty
  // string without a window.
  const pf::Box* box = m_panelBox.get();
  const std::vector<pf::Ref<pf::View>> shown =
      box ? box->subviews() : std::vector<pf::Ref<pf::View>>{};
  for (int panel : kLoadOrder) {
    pf::View* v = panelView(panel);
    for (const pf::Ref<pf::View>& s : shown)
      if (v && s.get() == v)
        return pf::String::fromUtf8(panelTable()[static_cast<std::size_t>(panel)].topic)
            .value_or(pf::String());
  }
  pf::Window* w = preferencesWindow.get();
  return w ? w->title() : pf::String();
}

void PreferencesController::windowDidBecomeMain(const pf::Notification&) {
  // The shared Close item names this window while it is the main one; windowDidResignMain puts the
  // general title back for the other windows.
  if (pf::MenuItem* item = PrefsCloseItem()) item->setTitle(localized("Close Preferences"));
}

void PreferencesController::windowDidResignMain(const pf::Notification&) {
  if (pf::MenuItem* item = PrefsCloseItem()) item->setTitle(localized("Close"));
}

std::optional<std::filesystem::path> PreferencesController::reflomAppSupportFolderURL() {
  return Refloom::ApplicationSupportFolder(true);
}

std::optional<pf::String> PreferencesController::GetPreferenceValue(const std::string& key) {
  std::optional<std::string> text = Refloom::ApplicationUserDefaults().stringForKey(key);
  if (!text) return std::nullopt;
  // Text that is not valid UTF-8 gives an empty string rather than none, so a stored key never
  // looks missing. getCurrentPrefValues relies on that difference.
  return pf::String::fromUtf8(*text).value_or(pf::String());
}

void PreferencesController::SetPreferenceValue_value(const std::string& key,
                                                     const pf::Value& value) {
  (void)Refloom::ApplicationUserDefaults().setObject(key, value);
}

const pf::MethodTable& PreferencesController::classMethods() {
  // Controls and the rerouter find these methods by their strings, so renaming one here means
  // renaming it where it is used, as with "controlChanged:" in windowDidLoad. The table extends
  // the window controller's own.
  static const auto t =
      pf::MethodTable::of<PreferencesController>(pf::WindowController::classMethods())
          .method("showPreferences:", &P::showPreferences)
          .method("secretIdentity", &P::secretIdentity)
          .action("doSavePreferences:", &P::doSavePreferences)
          .action("doRevertPanel:", &P::doRevertPanel)
          .action("doSetDefault:", &P::doSetDefault)
          .action("controlChanged:", &P::controlChanged)
          .action("outlineViewSelectionDidChange:", &P::outlineViewSelectionDidChange)
          .action("onChangeCaseAddButton:", &P::onChangeCaseAddButton)
          .action("onChangeCaseRemoveButton:", &P::onChangeCaseRemoveButton)
          .action("onChangeCaseTableViewSelChanged:", &P::onChangeCaseTableViewSelChanged)
          .action("onAuthorStopWordAddButton:", &P::onAuthorStopWordAddButton)
          .action("onTitleStopWordAddButton:", &P::onTitleStopWordAddButton)
          .action("onAuthorStopWordRemoveButton:", &P::onAuthorStopWordRemoveButton)
          .action("onTitleStopWordRemoveButton:", &P::onTitleStopWordRemoveButton)
          .action("onAuthorTableViewSelChanged:", &P::onAuthorTableViewSelChanged)
          .action("onTitleTableViewSelChanged:", &P::onTitleTableViewSelChanged)
          .action("onDisplayFieldChanged:", &P::onDisplayFieldChanged)
          .action("changeFont:", &P::changeFont)
          .action("dupsTableViewAction:", &P::dupsTableViewAction)
          .action("getFolderPath:", &P::getFolderPath)
          .action("addOpenlibraries:", &P::addOpenlibraries)
          .action("deleteSelectedLibrary:", &P::deleteSelectedLibrary)
          .action("onChangeLibraryAction:", &P::onChangeLibraryAction)
          .action("onLibrariesToOpenTableSelChanged:", &P::onLibrariesToOpenTableSelChanged)
          .action("onBnClickedPdfAutoRenameOption:", &P::onBnClickedPdfAutoRenameOption)
          .action("onBnClickedPdfAutoImportEnable:", &P::onBnClickedPdfAutoImportEnable)
          .action("onBnClickedPdfAutoImportSelectFolder:", &P::onBnClickedPdfAutoImportSelectFolder)
          .action("showRefEditor:", &P::showRefEditor)
          .action("onPopupButton:", &P::onPopupButton)
          .action("onBnClickedImport:", &P::onBnClickedImport)
          .action("onBnClickedExport:", &P::onBnClickedExport)
          .action("useSyncTimeFieldChanged:", &P::useSyncTimeFieldChanged)
          .action("onRegisterOnline:", &P::onRegisterOnline)
          .action("onLearnMore:", &P::onLearnMore)
          .action("useFieldChanged:", &P::useFieldChanged)
          .action("onLogfileCheckBoxHit:", &P::onLogfileCheckBoxHit)
          .action("onLogfileChooseButton:", &P::onLogfileChooseButton);
  return t;
}

const pf::MethodTable& PreferencesController::methods() const {
  return classMethods();
}
