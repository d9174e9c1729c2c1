/*
 * Builds a window for one reference and runs its life: loading, editing, saving, reverting and
 * stepping through a record list. The library, list and database are set first;
 * setRecordInfo_itsID then saves the previous reference's edits, loads the next and has
 * renderRecordViewsWith fill the table and controls. Edits live in the table's rows until
 * loadNewRecordFromRIVs gathers them. m_currentRecord is the copy being shown, while
 * m_recordRevertFrame holds what the library last stored and serves as the basis for comparison. A
 * rebuild replaces the rows and their change marks, so m_rememberRecordChanged carries unsaved
 * changes across it.
 */
#include "app/references/Window/Document/ReferenceWindowController.h"
#include "app/references/Window/Document/ReferenceWindowLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <cwchar>
#include <filesystem>
#include <optional>
#include <string_view>

#include "HVServices/FieldIds.h"
#include "HVServices/IReferenceTypeInfo.h"
#include "HVServices/IReferenceTypeTable.h"
#include "HVServices/IRequest.h"
#include "HVServices/IStringImp.h"
#include "HVServices/IWideString.h"
#include "HVServices/RefTypeIds.h"
#include "HVServices/ResultCodes.h"
#include "HVServices/ServiceIds.h"
#include "Refloom/INotifyChangedRecord.h"
#include "app/core/Application/RefTypeLookup.h"
#include "app/core/Common/Text/LocalString.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/Services/FailOnError.h"
#include "app/core/Window/AttributedStyledText.h"
#include "app/core/Window/DisplayFonts.h"
#include "app/core/Window/OZBasicAlert.h"
#include "app/pdfview/Window/PDFContainerController.h"
#include "app/references/FindFullText/CFindFullTextTasks.h"
#include "app/references/MergeSyncRecordWithUserEdits.h"
#include "app/references/SharedRecords/CImageFieldHelper.h"
#include "app/references/SharedRecords/CPdfFieldHelper.h"
#include "app/references/SrcFileSink.h"
#include "app/references/Window/Document/OZReferenceWindow.h"
#include "app/references/Window/Document/OZReferenceWindowLibrary.h"
#include "app/references/Window/Document/ReferenceEditorSupport.h"
#include "app/references/Window/Fields/OZRefAutoCompleteText.h"
#include "app/references/Window/Fields/OZRefItemTable.h"
#include "foundation/Common/Preferences.h"
#include "pf/ApplicationLauncher.h"
#include "pf/MethodTable.h"
#include "pf/NotificationCenter.h"
#include "pf/Runtime.h"
#include "pf/Url.h"
#include "pf/UserDefaults.h"
#include "pf/ui/Button.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/NibRegistry.h"
#include "pf/ui/PopUpButton.h"
#include "pf/ui/ScrollView.h"
#include "pf/ui/SegmentedControl.h"
#include "pf/ui/TextField.h"
#include "pf/ui/Toolbar.h"
#include "pf/ui/ToolbarItem.h"
#include "pf/ui/UndoManager.h"

namespace {

using Common::localized;
using HVServices::Fields;

// Null and text that is not valid UTF-8 both give an empty string, so callers need no check of
// their own.
pf::String refWindowUtf8(const char* text) {
  return text ? pf::String::fromUtf8(text).value_or(pf::String()) : pf::String();
}

// A record counts as read when its read field, as a decimal number, is exactly 1.
bool refWindowIsRead(const OZRecord& record) {
  const std::wstring text = record.GetField(Fields::kRead).text;
  if (text.empty()) return false;
  wchar_t* end = nullptr;
  const double value = std::wcstod(text.c_str(), &end);
  // Only the leading number is looked at: "1.0" counts as read, "0" does not, and for "yes"
  // nothing is parsed, so `end` stays at the start and the answer is false.
  return end != text.c_str() && value == 1.0;
}

CStyledString refWindowText(const wchar_t* text) {
  CStyledString s;
  s.text = text;
  return s;
}

// Gives the date in the local time zone and in the form of the current C locale. A time that
// cannot be converted, or a date that does not fit the buffer, gives an empty string.
pf::String refWindowShortDate(std::int64_t secondsSince1970) {
  const auto when = static_cast<std::time_t>(secondsSince1970);
  std::tm local{};
  char text[64] = {};
  if (!localtime_r(&when, &local) || std::strftime(text, sizeof text, "%x", &local) == 0) return {};
  return refWindowUtf8(text);
}

// Marks isSaving for a scope, also when an error passes through.
class StSaving {
 public:
  // The destructor writes false and not the value found on entry, so two of these on the same flag
  // must not be nested: the inner one would end the saving state for the outer one.
  explicit StSaving(bool& flag) : m_flag(flag) { m_flag = true; }
  ~StSaving() { m_flag = false; }
  StSaving(const StSaving&) = delete;
  StSaving& operator=(const StSaving&) = delete;

 private:
  bool& m_flag;
};

}  // namespace

ReferenceWindowController::ReferenceWindowController() : pf::WindowController(kNibName) {
  (void)window();
}

ReferenceWindowController::~ReferenceWindowController() {
  // The PDF tab may outlive the controller too: it gives its file back and asks no more.
  if (m_layout) m_layout->disconnectPDF();
  // The table may outlive its controller: it keeps no pointer to the helpers that go.
  if (OZRefItemTable* table = masterView()) {
    table->setPdfFieldHelper(nullptr);
    table->setImageFieldHelper(nullptr);
  }
}

// The window is built in code and not read from a resource. Controls reach the controller through
// selector names, which classMethods() maps to methods, so a name changed here has to be changed
// there as well.
void ReferenceWindowController::registerNibs(pf::NibRegistry& nibs) {
  nibs.add(kNibName, [](pf::NibContext& nib) {
    auto& owner = nib.owner<ReferenceWindowController>();
    auto window = nib.make<OZReferenceWindow>(pf::Rect(0, 0, 640, 720));
    window->setTitle(localized("New Reference"));
    // A reference is edited as a document of its own, with the References menu at hand.
    window->setCarriesMainMenu(true);
    pf::View* content = window->contentView();
    content->setFrame(pf::Rect(0, 0, 640, 720));
    auto popup = nib.make<pf::PopUpButton>(pf::Rect(20, 684, 300, 26));
    auto previous = nib.make<pf::Button>(pf::Rect(340, 684, 90, 26), localized("Previous"));
    auto next = nib.make<pf::Button>(pf::Rect(440, 684, 90, 26), localized("Next"));
    auto read = nib.make<pf::Button>(pf::Rect(540, 684, 90, 26), localized("Mark as Read"));
    auto fields = nib.make<pf::PopUpButton>(pf::Rect(460, 8, 170, 22), true);
    // The order matters: updateShowHideFields and OnShowHideFieldsChanged address "Show Empty
    // Fields" as item 1 and "Show Rating" as item 2. Item 0 is the heading, and choosing it
    // switches neither preference.
    fields->addItemsWithTitles(
        {localized("Show/Hide Fields"), localized("Show Empty Fields"), localized("Show Rating")});
    fields->setTarget(&owner);
    fields->setAction(pf::Selector("OnShowHideFieldsChanged:"));
    auto stamps = nib.make<pf::TextField>(pf::Rect(20, 8, 430, 20));
    stamps->setEditable(false);
    auto scroll = nib.make<pf::ScrollView>(pf::Rect(0, 36, 640, 640));
    scroll->setAutoresizingMask(pf::View::WidthSizable | pf::View::HeightSizable);
    auto table = nib.make<OZRefItemTable>(pf::Rect(0, 0, 640, 10));
    scroll->setDocumentView(table);
    content->addSubviews({popup, previous, next, read, fields, stamps, scroll});
    // Previous and Next share one action; doNextPrevRecord tells them apart by comparing the
    // sender with the next button.
    for (const auto& [button, action] :
         {std::pair{previous, "doNextPrevRecord:"}, std::pair{next, "doNextPrevRecord:"},
          std::pair{read, "OnChangeReadStatus:"}}) {
      button->setTarget(&owner);
      button->setAction(pf::Selector(action));
    }
    popup->setTarget(&owner);
    popup->setAction(pf::Selector("OnRefTypeSelectionChanged:"));
    // The toolbar repeats the type, the read status and the walk through the list.
    auto toolbar = nib.make<pf::Toolbar>("ReferenceWindowToolbar");
    auto typeItem = nib.make<pf::ToolbarItem>(kToolbarReferenceType);
    auto typeMenu = nib.make<pf::PopUpButton>(pf::Rect(0, 0, 200, 26));
    typeMenu->setTarget(&owner);
    typeMenu->setAction(pf::Selector("OnRefTypeSelectionChanged:"));
    typeItem->setView(typeMenu);
    typeItem->setLabel(localized("Reference Type"));
    auto readItem = nib.make<pf::ToolbarItem>(kToolbarMarkAsRead);
    readItem->setTarget(&owner);
    readItem->setAction(pf::Selector("OnChangeReadStatus:"));
    auto navigationItem = nib.make<pf::ToolbarItem>(kToolbarNavigation);
    auto navigation = nib.make<pf::SegmentedControl>(pf::Rect(0, 0, 120, 26));
    // Segment 0 steps back and segment 1 steps forward; OnNavigationSegment and
    // setNavigationEnabled depend on these numbers.
    navigation->setSegmentCount(2);
    navigation->setLabel(localized("Previous Reference"), 0);
    navigation->setLabel(localized("Next Reference"), 1);
    navigation->setTarget(&owner);
    navigation->setAction(pf::Selector("OnNavigationSegment:"));
    navigationItem->setView(navigation);
    navigationItem->setLabel(localized("Navigation"));
    toolbar->insertItem(typeItem, 0);
    toolbar->insertItem(readItem, 1);
    toolbar->insertItem(navigationItem, 2);
    installLayout(nib, owner, *scroll, *toolbar);
    window->setToolbar(toolbar);
    // The controls are handed to the owner in this connection step; the other methods reach them
    // later through the controller's accessors.
    nib.connect([&owner, window, popup, previous, next, read, fields, stamps, scroll, table,
                 typeMenu, navigation] {
      owner.m_toolbarTypePopup = typeMenu;
      owner.m_navigationSegments = navigation;
      owner.setWindow(window);
      owner.m_referenceWindow = window;
      owner.m_refTypePopup = popup;
      owner.m_prevRecordButton = previous;
      owner.m_nextRecordButton = next;
      owner.m_readStatusButton = read;
      owner.m_timestampText = stamps;
      owner.m_showHideFields = fields;
      owner.m_scroller = scroll;
      owner.m_masterView = table;
    });
    return true;
  });
}

// --- set-up

void ReferenceWindowController::setParentLibraryDocument_recordCount_database_recList(
    pf::Document* document, std::int64_t count, Ovalith::CBasePtr<HVServices::IDatabase> db,
    Ovalith::CBasePtr<HVServices::IRecordList> list) {
  // This has to run before setRecordInfo_itsID, which loads from m_myDatabase, and before the walk
  // through the list, which needs m_myRecList and the count. The document is held weakly, so the
  // window does not keep it alive.
  m_myParentDocument = pf::Weak<pf::Document>(document);
  m_myRecordCount = count;
  m_myRecList = std::move(list);
  m_myDatabase = std::move(db);
  loadReferenceTypesPopup();
  // Item states are set by hand in updateShowHideFields; automatic enabling could switch "Show
  // Empty Fields" back on for a new reference.
  if (pf::PopUpButton* fields = showHideFields()) fields->setAutoenablesItems(false);
  updateShowHideFields();
  if (OZReferenceWindow* w = referenceWindow()) w->setController_document(this, document);
}

// An explicitly set library goes before the parent document, which serves only if it implements
// the library interface. The result may be null, and callers then do without the library window or
// turn to the database.
OZReferenceWindowLibrary* ReferenceWindowController::library() const {
  if (m_library) return m_library.get();
  return dynamic_cast<OZReferenceWindowLibrary*>(m_myParentDocument.get());
}

// Writes origin and size rounded to whole units, in the form frameFromString reads: an origin of
// 10.4, 20 with a size of 640 by 720 becomes "10 20 640 720".
std::string ReferenceWindowController::frameString(const pf::Rect& frame) {
  char text[128] = {};
  (void)std::snprintf(text, sizeof text, "%.0f %.0f %.0f %.0f", frame.origin.x, frame.origin.y,
                      frame.size.width, frame.size.height);
  return text;
}

std::optional<pf::Rect> ReferenceWindowController::frameFromString(const std::string& text) {
  // The text comes from the library file, which another program may have written: four
  // numbers, and a size a window can have.
  constexpr double kLargest = 100000;
  double v[4] = {};
  int used = 0;
  // %n stores how many characters were read and does not add to the result of sscanf, hence the
  // comparison with 4. For "0 0 640 720" `used` is 11, the end of the text; a further "x" is found
  // after it and the text is refused, while trailing blanks and tabs pass.
  if (std::sscanf(text.c_str(), "%lf %lf %lf %lf%n", &v[0], &v[1], &v[2], &v[3], &used) != 4 ||
      text.find_first_not_of(" \t", static_cast<std::size_t>(used)) != std::string::npos)
    return std::nullopt;
  // The %lf conversion also accepts "inf" and "nan", so being finite has to be checked apart from
  // the size limit.
  for (double d : v)
    if (!std::isfinite(d) || std::fabs(d) > kLargest) return std::nullopt;
  // The origin may be negative, as on a screen left of the main one, but width and height must be
  // at least 1.
  if (v[2] < 1 || v[3] < 1) return std::nullopt;
  return pf::Rect(v[0], v[1], v[2], v[3]);
}

// A missing property or one that frameFromString refuses leaves the frame as it is. The layout is
// restored after the frame has its final size, and the table then gets the keyboard focus.
void ReferenceWindowController::setWindowFrame(Ovalith::CBasePtr<HVServices::IDatabase> db) {
  Refloom::IDatabaseExtension* extension = GetDatabaseExtension();
  if (!db || !extension) return;
  Ovalith::CBasePtr<HVServices::IString> value;
  if (pf::Window* w = window();
      w && extension->GetDatabaseProperty(db.get(), kFrameProperty, value.Out()) == 0 && value &&
      value->c_str())
    if (std::optional<pf::Rect> frame = frameFromString(value->c_str())) w->setFrame(*frame);
  restoreLayout(db.get());
  if (pf::Window* w = window(); w && masterView()) w->makeFirstResponder(masterView());
}

void ReferenceWindowController::saveWindowFrame() {
  Refloom::IDatabaseExtension* extension = GetDatabaseExtension();
  pf::Window* w = window();
  if (!m_myDatabase || !extension || !w) return;
  // A library that takes no change keeps what it had.
  (void)extension->SetDatabaseProperty(m_myDatabase.get(), kFrameProperty,
                                       frameString(w->frame()).c_str());
  (void)extension->SetDatabaseProperty(m_myDatabase.get(), kLayoutProperty,
                                       std::to_string(layoutConfiguration()).c_str());
  saveLayout();
}

void ReferenceWindowController::referenceWindowClosed() {
  if (OZReferenceWindowLibrary* host = library()) host->removeReferenceWindow(*this);
}

// Empty when there is no id yet or the id has no text. Callers take an empty id as "not stored in
// the library", so it must not be passed on as a real key.
std::string ReferenceWindowController::recordID() const {
  return m_myRefID && m_myRefID->c_str() ? std::string(m_myRefID->c_str()) : std::string();
}

HVServices::ReferenceTypeID ReferenceWindowController::defaultRefType() const {
  std::int64_t type = 0;
  // A stored preference of 0 and a missing defaults object are treated alike: both lead to the
  // built-in default type.
  if (pf::UserDefaults* defaults = pf::UserDefaults::standardIfAny())
    type = defaults->integerForKey("DefRefType");
  return type == 0 ? HVServices::RefTypes::kDefault
                   : static_cast<HVServices::ReferenceTypeID>(type);
}

bool ReferenceWindowController::showEmptyFields() const {
  // A new reference shows its empty fields whatever the preference says, since otherwise there
  // would be nothing to type into. That is why updateShowHideFields disables the menu item for it.
  return m_bNewRecord || Common::Preferences::bShowEmptyFields;
}

bool ReferenceWindowController::isLibraryReadOnly() const {
  // The library window's answer goes first; the engine is asked only without one. If the engine
  // cannot answer, the library counts as writable here.
  if (OZReferenceWindowLibrary* host = library()) return host->IsReadOnly();
  Refloom::IDatabaseExtension* extension = GetDatabaseExtension();
  bool readOnly = false;
  if (!m_myDatabase || !extension || extension->IsReadOnly(m_myDatabase.get(), &readOnly) != 0)
    return false;
  return readOnly;
}

bool ReferenceWindowController::isInTrash() {
  const std::string id = recordID();
  // A reference without an id cannot be in the trash, and without a library window the question is
  // answered with no.
  if (id.empty()) return false;
  OZReferenceWindowLibrary* host = library();
  return host && host->recordInTrash(id.c_str());
}

bool ReferenceWindowController::determineReadOnly() {
  OZRefItemTable* table = masterView();
  // Besides a read-only library, a reference in the trash and a table that is not yet in a window
  // are shown read-only. The order lets the trash check run only once there is a table to show.
  if (!table || !table->window() || isInTrash()) return true;
  return isLibraryReadOnly();
}

Ovalith::CBasePtr<HVServices::IRecordList> ReferenceWindowController::listOfThisRecord() const {
  OZReferenceWindowLibrary* host = library();
  return host ? recordListOfRecord(host->dbList(), recordID()) : nullptr;
}

// --- loading and showing

bool ReferenceWindowController::setRecordInfo_itsID(std::int64_t index,
                                                    Ovalith::CBasePtr<HVServices::IString> id) {
  // The shown reference's edits are stored under its own id before another one is named.
  try {
    // False here means the user cancelled, so nothing about the shown reference may have been
    // touched yet. This is why saving comes before the index, the id and the record are replaced.
    if (!saveIfChanged(false)) return false;
  } catch (std::int16_t) {
    // The store failed and says why; the window keeps the reference and its edits.
    return false;
  }
  // An index of -1 stands for a new reference: it gets an empty record with the default type and
  // nothing is loaded. Other indexes are positions in the record list.
  m_myRecordIndex = index;
  m_myRefID = std::move(id);
  m_bNewRecord = index == -1;
  m_currentRecord = OZRecord();
  try {
    if (m_bNewRecord) {
      m_currentRecord.SetReferenceType(defaultRefType());
    } else {
      LoadXML(m_myDatabase.get(), recordID().c_str(), m_currentRecord);
      if (Common::Preferences::bReadIfOpenInReferenceWindow && !isLibraryReadOnly() &&
          !isInTrash() && !refWindowIsRead(m_currentRecord)) {
        notifyReadStatusChanged(true);
        // The record was loaded before the status was stored, so the loaded copy needs the same
        // value. renderRecordViewsWith sets m_bIsRead from this copy and loadNewRecordFromRIVs
        // writes it back on saving; with the old value left here, the next save would mark the
        // reference unread again.
        m_currentRecord.SetField(Fields::kRead, refWindowText(L"1"));
        m_bIsRead = true;
      }
      if (Refloom::INotifyChangedRecord* notifier = changedRecordNotifier())
        HVServices::FailOnError(notifier->RecordShown(&m_currentRecord));
    }
  } catch (std::int16_t) {
    return false;
  }
  // Keeps the state as stored, apart from the edits. The time stamps, the rating step of saving
  // and refreshWithUserEdits all read this copy.
  m_recordRevertFrame = m_currentRecord;
  // The helpers belong to the previous reference and must go before the rendering below, because
  // renderRecordViewsWith makes new ones only where there are none.
  reinitFileFieldHelpers();
  OZRefItemTable* table = masterView();
  // Taken before the rows are rebuilt, so that stepping from one reference to the next keeps the
  // same field selected. If the new reference does not show that field, a row near the top is
  // selected instead.
  const HVServices::FieldID selected = table ? table->FIDforRow(table->selectedRow()) : 0;
  renderRecordViewsWith(m_currentRecord);
  updateNavigationButtons();
  if (table && (selected == 0 || !table->selectRowUsingFieldID_range(selected, pf::Range{0, 0})))
    table->selectRow(Common::Preferences::bShowRatingInReferenceViews ? 1 : 0);
  if (pf::Window* w = window()) w->makeKeyAndOrderFront(nullptr);
  refreshPdfPane();
  return true;
}

void ReferenceWindowController::updateNavigationButtons() {
  // With three records, index 0 allows only Next, index 1 allows both, and index 2 allows only
  // Previous because 2 + 1 equals the count. A new reference allows neither.
  const bool walkable = !m_bNewRecord && m_myRecordIndex >= 0;
  setNavigationEnabled(walkable && m_myRecordIndex != 0,
                       walkable && m_myRecordCount != m_myRecordIndex + 1);
}

void ReferenceWindowController::setNavigationEnabled(bool previous, bool next) {
  if (pf::Button* b = prevRecordButton()) b->setEnabled(previous);
  if (pf::Button* b = nextRecordButton()) b->setEnabled(next);
  if (pf::SegmentedControl* segments = navigationSegments()) {
    segments->setEnabled(previous, 0);
    segments->setEnabled(next, 1);
    // The segments act as push buttons: -1 leaves none of them selected after the update.
    segments->setSelectedSegment(-1);
  }
  pf::Toolbar* toolbar = window() ? window()->toolbar() : nullptr;
  // The toolbar item as a whole is off only for a new reference. For a stored one it stays on,
  // even where both of its segments are disabled.
  if (pf::ToolbarItem* item = toolbar ? toolbar->itemWithIdentifier(kToolbarNavigation) : nullptr)
    item->setEnabled(!m_bNewRecord);
}

void ReferenceWindowController::updateToolbar(HVServices::ReferenceTypeID type) {
  if (pf::PopUpButton* types = toolbarTypePopup()) (void)types->selectItemWithTag(type);
  updateReadStatusButton();
  updateNavigationButtons();
}

void ReferenceWindowController::OnNavigationSegment(pf::Object* sender) {
  auto* segments = dynamic_cast<pf::SegmentedControl*>(sender);
  if (!segments) return;
  // The clicked segment has to be read before the selection is cleared, since clearing it loses
  // the answer.
  const long clicked = segments->selectedSegment();
  segments->setSelectedSegment(-1);
  // Hands on the matching button in place of the segmented control, because doNextPrevRecord takes
  // its direction from the sender.
  if (clicked == 0 || clicked == 1)
    doNextPrevRecord(clicked == 1 ? static_cast<pf::Object*>(nextRecordButton())
                                  : static_cast<pf::Object*>(prevRecordButton()));
}

void ReferenceWindowController::renderRecordViewsWith(const OZRecord& record) {
  // Set first, because updateReadStatusButton below, directly and through updateToolbar, chooses
  // its title by this flag.
  m_bIsRead = refWindowIsRead(record);
  makeWindowTitle();
  setStatusBarTimestamps();
  updateShowHideFields();
  updateReadStatusButton();
  showRefType(getReferenceTypeId(record));
  updateToolbar(getReferenceTypeId(record));
  OZRefItemTable* table = masterView();
  if (!table) return;
  Refloom::IDatabaseExtension* extension = GetDatabaseExtension();
  // The helpers are made once for each loaded reference. Rendering the same reference again, as
  // after a change of type, keeps them along with the file changes they have not committed.
  // Without an engine or a database they are made with a null collection.
  if (!m_imageFieldHelper) {
    Ovalith::CBasePtr<Refloom::IImageCollection> figures;
    if (extension && m_myDatabase)
      (void)extension->GetImageCollection(m_myDatabase.get(), figures.Out());
    m_imageFieldHelper =
        std::make_unique<CImageFieldHelper>(figures.get(), record.GetField(Fields::kFigure).text);
  }
  if (!m_pdfFieldHelper) {
    Ovalith::CBasePtr<Refloom::IPdfCollection> files;
    if (extension && m_myDatabase)
      (void)extension->GetPdfCollection(m_myDatabase.get(), files.Out());
    m_pdfFieldHelper = std::make_unique<CPdfFieldHelper>(
        files.get(), record.GetField(Fields::kFileAttachments).text, nullptr);
  }
  // The table only borrows the helpers; the controller owns them. Whoever destroys a helper has to
  // take it out of the table first, as reinitFileFieldHelpers does.
  table->setImageFieldHelper(m_imageFieldHelper.get());
  table->setPdfFieldHelper(m_pdfFieldHelper.get());
  // The rows are made anew: no undo step may reach back into the ones they replace.
  if (pf::Window* w = window()) w->undoManager()->removeAllActions();
  // Everything the rows depend on is set before createRecordViews, which builds them from it and
  // therefore comes last.
  table->setReadOnly(determineReadOnly());
  table->setRecord(record);
  table->setNewRecord(m_bNewRecord);
  table->setParentDocument(m_myParentDocument.get());
  table->setController(this);
  table->createRecordViews();
}

void ReferenceWindowController::showRefType(HVServices::ReferenceTypeID type) {
  if (pf::PopUpButton* popup = refTypePopup()) (void)popup->selectItemWithTag(type);
}

HVServices::ReferenceTypeID ReferenceWindowController::popupRefType() const {
  pf::PopUpButton* popup = refTypePopup();
  pf::MenuItem* item = popup ? popup->itemAtIndex(popup->indexOfSelectedItem()) : nullptr;
  // Without a selected item, for instance when the type list could not be filled, the type of the
  // current record stands in.
  return item ? static_cast<HVServices::ReferenceTypeID>(item->tag())
              : m_currentRecord.GetReferenceType();
}

void ReferenceWindowController::loadNewRecordFromRIVs(OZRecord& record) {
  if (OZRefItemTable* table = masterView()) {
    // Committing brings what was typed into the table's record; reading that record without this
    // step would miss the latest text. Without a table the fields of `record` stay as passed in.
    table->commitRecordViews();
    record = table->getRecord();
  }
  // Type and read status are kept outside the rows, in the pop-up and in m_bIsRead, so they are
  // written over whatever the table's record says.
  record.SetReferenceType(popupRefType());
  record.SetField(Fields::kRead, refWindowText(m_bIsRead ? L"1" : L"0"));
}

void ReferenceWindowController::makeWindowTitle() {
  pf::Window* w = window();
  if (!w) return;
  if (m_myRecordIndex == -1) {
    w->setTitle(localized("New Reference"));
    return;
  }
  // The engine works out the citation from a list, so a list of just this record is made for it.
  // This uses the stored reference, which is why the title is made again after a save.
  Ovalith::CBasePtr<HVServices::IRecordList> list = listOfThisRecord();
  const std::wstring title = referenceCitationTitle(list.get());
  pf::String shown = pf::String::fromWide(title).value_or(pf::String());
  // With the preference on, the library's name follows in brackets: a citation "Title, 2001" in a
  // library displayed as "Papers" is shown as "Title, 2001 (Papers)".
  if (Common::Preferences::bShowNameInRefWindow)
    if (pf::Document* document = libraryDocument())
      shown = shown + pf::String(u" (") + document->displayName() + pf::String(u")");
  w->setTitle(shown);
}

void ReferenceWindowController::setStatusBarTimestamps() {
  pf::TextField* field = timestampText();
  if (!field) return;
  std::int64_t added = 0, updated = 0;
  // Read from the stored copy and not from the one being edited, so the dates are those of the
  // last load or save. A stamp of 0 means there is none and its part is left out; without either
  // the line is empty.
  m_recordRevertFrame.GetTimestamps(added, updated);
  pf::String text;
  if (added) text = localized("IDS_REF_TIMESTAMP_ADDED") + refWindowShortDate(added);
  // The wording of the update part depends on whether an "added" part stands before it.
  if (updated)
    text = text +
           localized(added ? "IDS_REF_TIMESTAMP_UPDATED" : "IDS_REF_TIMESTAMP_UPDATED_NOADDED") +
           refWindowShortDate(updated);
  field->setStringValue(text);
}

void ReferenceWindowController::loadReferenceTypesPopup() {
  pf::PopUpButton* popup = refTypePopup();
  if (!popup) return;
  // Both pop-ups are filled in one call and so carry the same type ids as tags, which lets
  // showRefType and updateToolbar select by the same id.
  fillReferenceTypeMenus({popup, toolbarTypePopup()});
}

void ReferenceWindowController::updateReadStatusButton() {
  // The title names what a click will do, not the present state: a read reference offers "Mark as
  // Unread".
  const pf::String title = localized(m_bIsRead ? "Mark as Unread" : "Mark as Read");
  if (pf::Button* button = readStatusButton()) button->setTitle(title);
  pf::Toolbar* toolbar = window() ? window()->toolbar() : nullptr;
  if (pf::ToolbarItem* read = toolbar ? toolbar->itemWithIdentifier(kToolbarMarkAsRead) : nullptr) {
    read->setLabel(title);
    read->setToolTip(title);
  }
}

bool ReferenceWindowController::selectRowUsingFieldID_range(HVServices::FieldID field,
                                                            pf::Range range) {
  OZRefItemTable* table = masterView();
  return table && table->selectRowUsingFieldID_range(field, range);
}

// --- the term-list helper's insertion target

pf::TextView* ReferenceWindowController::selectedTextView() const {
  // The term-list methods below all work through the selected row's text view. With no row
  // selected this is null, and they answer with an empty string, an empty range or a length of 0.
  OZRefItemTable* table = masterView();
  const std::int64_t row = table ? table->selectedRow() : -1;
  return row >= 0 ? table->getTextViewForRow(static_cast<std::int32_t>(row)) : nullptr;
}

HVServices::FieldID ReferenceWindowController::termListFieldID() const {
  OZRefItemTable* table = masterView();
  return table ? table->FIDforRow(table->selectedRow()) : 0;
}

std::optional<pf::String> ReferenceWindowController::termListFieldString() const {
  pf::TextView* tv = selectedTextView();
  return tv ? tv->string() : pf::String();
}

pf::Range ReferenceWindowController::termListFieldSelectedRange() const {
  pf::TextView* tv = selectedTextView();
  return tv ? tv->selectedRange() : pf::Range{};
}

std::size_t ReferenceWindowController::termListFieldLength() const {
  pf::TextView* tv = selectedTextView();
  return tv ? tv->string().length() : 0;
}

void ReferenceWindowController::insertTerms_selectedRange(const pf::String& text, pf::Range range) {
  insertTermsIntoField(selectedTextView(), text, range);
}

// --- field display

void ReferenceWindowController::updateShowHideFields() {
  pf::PopUpButton* popup = showHideFields();
  if (!popup) return;
  // Item numbers follow the order in registerNibs. The empty-fields item shows the preference even
  // for a new reference, but cannot be changed there because showEmptyFields ignores it.
  if (pf::MenuItem* empty = popup->itemAtIndex(1)) {
    empty->setState(Common::Preferences::bShowEmptyFields ? 1 : 0);
    empty->setEnabled(!m_bNewRecord);
  }
  if (pf::MenuItem* rating = popup->itemAtIndex(2))
    rating->setState(Common::Preferences::bShowRatingInReferenceViews ? 1 : 0);
}

void ReferenceWindowController::OnShowHideFieldsChanged(pf::Object* sender) {
  auto* popup = dynamic_cast<pf::PopUpButton*>(sender);
  if (!popup) popup = showHideFields();
  if (!popup) return;
  const long index = popup->indexOfSelectedItem();
  // These preferences are shared and not kept per window, which is why the change is announced
  // below and not just applied to this table.
  if (index == 2)
    Common::Preferences::bShowRatingInReferenceViews =
        !Common::Preferences::bShowRatingInReferenceViews;
  else if (index == 1)
    Common::Preferences::bShowEmptyFields = !Common::Preferences::bShowEmptyFields;
  updateShowHideFields();
  OZRefItemTable* table = masterView();
  // Field and text selection are noted before the notices go out, because handling them may
  // rebuild the rows. The field id is kept and not the row number, as rows shift when fields
  // appear or vanish.
  const std::int64_t row = table ? table->selectedRow() : -1;
  const HVServices::FieldID field = table ? table->FIDforRow(row) : 0;
  const pf::Range range = table ? table->getRowSelectionRange(row) : pf::Range{};
  auto& nc = pf::NotificationCenter::defaultCenter();
  nc.post(kShowFieldsChange);
  nc.post(kShowFieldsChangeQuickEdit);
  if (!table) return;
  // The field that was selected may just have been hidden; then a row near the top takes the
  // selection.
  if (field == 0 || range.location == pf::Range::NotFound ||
      !table->selectRowUsingFieldID_range(field, range))
    table->selectRow(Common::Preferences::bShowRatingInReferenceViews ? 1 : 0);
}

void ReferenceWindowController::rebuildKeepingEdits(bool reloadTypes) {
  // Asked before rendering: the new rows carry no change marks, so the answer would be lost. It is
  // put back at the end.
  const bool changed = recordChanged();
  OZRecord collected;
  // The rows and the chosen type are gathered before the type list is reloaded, because
  // popupRefType reads the pop-up's selection and refilling the menu may change it.
  loadNewRecordFromRIVs(collected);
  if (reloadTypes) loadReferenceTypesPopup();
  m_currentRecord = collected;
  renderRecordViewsWith(m_currentRecord);
  setRecordChanged(changed);
}

// --- saving and reverting

bool ReferenceWindowController::recordChanged() const {
  // Stands for changes no row mark can show, such as another reference type, and for those whose
  // marks went when the rows were rebuilt.
  if (m_rememberRecordChanged) return true;
  OZRefItemTable* table = masterView();
  if (!table) return false;
  // The rating row never makes the reference changed.
  for (std::int32_t i = 0; i < table->countRows(); ++i) {
    const HVServices::FieldID field = table->FIDforRow(i);
    if (table->isRowChanged(i) && field != 0 && field != Fields::kRating) return true;
  }
  return false;
}

// False is returned only when the user cancels. Nothing to save, a refused empty or trashed
// reference, "Don't Save" and a completed store all return true, so true does not prove that
// something was stored. A failing store leaves by a thrown error, not by the result.
bool ReferenceWindowController::saveIfChanged_withCancel(bool saveWithoutAsking, bool offerCancel) {
  // A save point of the PDF tab too: its notes are written (or dropped) with the reference.
  if (Refloom::PDFContainerController* pane = pdfController()) pane->saveIfChanged();
  if (isLibraryReadOnly() || !recordChanged()) return true;
  OZRecord collected;
  loadNewRecordFromRIVs(collected);
  // An empty reference is not stored. The user is told, the remembered change is dropped and the
  // caller may go on.
  if (collected.IsEmpty()) {
    (void)OZBasicAlert(localized("IDS_CANNOT_SAVE_EMPTY_REF"), pf::String(), std::nullopt,
                       std::nullopt, std::nullopt);
    m_rememberRecordChanged = false;
    return true;
  }
  if (isInTrash()) {
    (void)OZBasicAlert(localized("IDS_CANNOT_SAVE_TRASH_REF"), pf::String(), std::nullopt,
                       std::nullopt, std::nullopt);
    return true;
  }
  (void)OZRefItemTable::prepareRatingForSave(collected, m_recordRevertFrame, masterView());
  pf::UserDefaults* defaults = pf::UserDefaults::standardIfAny();
  // The question is asked when the preference is missing or is "T"; another value saves silently.
  // `saveWithoutAsking` skips the question whatever the preference says.
  const std::optional<std::string> ask =
      defaults ? defaults->stringForKey("ShowSaveDialog") : std::nullopt;
  if (!saveWithoutAsking && (!ask || *ask == "T")) {
    const long answer = OZBasicAlert(
        localized("Save changes to this reference?"),
        localized("Your changes will be lost if you don't save them."), localized("Save"),
        localized("Don't Save"), offerCancel ? std::optional(localized("Cancel")) : std::nullopt);
    // -1 is Cancel and leaves rows and edits as they are; 0 is "Don't Save", which puts the stored
    // state back. Other answers go on to the store.
    if (answer == -1) return false;
    if (answer == 0) {
      revertReference();
      return true;
    }
  }
  StSaving saving(m_isSaving);
  // The preference is text read as a number: "1" turns the term-list update on, while "0", a
  // missing value or text without a leading number leaves it off.
  const bool updateTerms =
      defaults &&
      std::atoi(defaults->stringForKey("termsUpdateDuringDataEntry").value_or("0").c_str()) != 0;
  // The reference is not in the library yet: a null id makes StoreXML create a record and return
  // its id. A later save finds that id and takes the other branch.
  if (m_myRecordIndex == -1 || recordID().empty()) {
    const std::string id = StoreXML(m_myDatabase.get(), nullptr, collected, updateTerms);
    // The id has to be in place before listOfThisRecord below, which builds the notice to the
    // library window from it.
    m_myRefID =
        Ovalith::CBasePtr<HVServices::IString>(HVServices::IStringImp::CreateInstance(id.c_str()));
    // Read back so that the basis for comparison is what the library really holds, including the
    // time stamps shown in the status line, and not what was sent.
    LoadXML(m_myDatabase.get(), id.c_str(), m_recordRevertFrame);
    // Must no longer be -1 when recordWasSaved runs: updateLibrary returns at once for a new
    // reference, and makeWindowTitle would keep the title "New Reference".
    m_myRecordIndex = 0;
    if (m_myRecList) (void)m_myRecList->AddRecordKey(id.c_str());
    if (OZReferenceWindowLibrary* host = library())
      if (Ovalith::CBasePtr<HVServices::IRecordList> added = listOfThisRecord())
        host->notifyRecordsAdded(added.get());
    m_currentRecord = collected;
    recordWasSaved(collected);
  } else {
    (void)StoreXML(m_myDatabase.get(), recordID().c_str(), collected, updateTerms);
    // Reloaded before recordWasSaved, which shows the time stamps again from this copy.
    LoadXML(m_myDatabase.get(), recordID().c_str(), m_recordRevertFrame);
    m_currentRecord = collected;
    recordWasSaved(collected);
    if (Refloom::INotifyChangedRecord* notifier = changedRecordNotifier())
      HVServices::FailOnError(notifier->RecordSaved(&collected));
  }
  // Only a store that went through clears the marks: a failed one leaves the reference
  // changed, so closing still asks.
  if (OZRefItemTable* table = masterView()) table->clearChangedFlags();
  return true;
}

// Follows a store that succeeded, for new and known references alike. It must not run before the
// store, since committing the helpers settles the file changes that a failed save would still need
// to take back.
void ReferenceWindowController::recordWasSaved(const OZRecord& saved) {
  m_rememberRecordChanged = false;
  if (pf::Window* w = window()) w->setDocumentEdited(false);
  if (OZRefItemTable* table = masterView()) {
    // Typing after the save is a step of its own; a figure's undo would name an image the
    // save may delete.
    table->breakUndoCoalescingForTextViews();
    table->removeAllUndoActionsForAttachmentViews();
  }
  updateLibrary();
  // The helpers are given the field text as it was stored, so that the kept files match the saved
  // record. Dropped edits go through RevertChanges in resetFileFieldHelpers instead.
  if (m_imageFieldHelper) m_imageFieldHelper->CommitChanges(saved.GetField(Fields::kFigure).text);
  if (m_pdfFieldHelper)
    m_pdfFieldHelper->CommitChanges(saved.GetField(Fields::kFileAttachments).text);
}

void ReferenceWindowController::reinitFileFieldHelpers() {
  if (OZRefItemTable* table = masterView()) {
    // The table's pointers are cleared first so that it holds none to a helper that is about to be
    // destroyed.
    table->setPdfFieldHelper(nullptr);
    table->setImageFieldHelper(nullptr);
  }
  // The shown reference's edits were stored or dropped before: what the old helpers still
  // hold uncommitted goes with them.
  m_pdfFieldHelper.reset();
  m_imageFieldHelper.reset();
}

// Takes back uncommitted file changes but keeps the helpers, as the same reference stays shown.
// Compare reinitFileFieldHelpers, which is for a change of reference.
void ReferenceWindowController::resetFileFieldHelpers() {
  if (m_imageFieldHelper) m_imageFieldHelper->RevertChanges();
  if (m_pdfFieldHelper) m_pdfFieldHelper->RevertChanges();
}

bool ReferenceWindowController::doAttachFile(const std::wstring& path) {
  OZRefItemTable* table = masterView();
  if (!table || isLibraryReadOnly()) return false;
  if (!table->doAppendPdfLink_useRelative_suppressErrorMsg(path, true, false)) return false;
  return true;
}

bool ReferenceWindowController::doAttachFile_url_linkData_linkDataLength_renameOptions(
    const std::wstring& fileName, const std::wstring& url, const void* data, long length,
    const HVServices::IRecordAttachments::RenameOptions* options) {
  OZRefItemTable* table = masterView();
  if (!table || !m_pdfFieldHelper || isLibraryReadOnly() || fileName.empty()) return false;
  // Gathers what has been typed so far, since the path without a shown attachments row renders
  // m_currentRecord anew and would lose the text otherwise.
  loadNewRecordFromRIVs(m_currentRecord);
  // Only the name's last part: a proposed name never places the file elsewhere.
  const std::filesystem::path name = std::filesystem::path(fileName).filename();
  // With data, `fileName` is just a name for the new file: "a/b/paper.pdf" becomes "paper.pdf",
  // while "a/b/" leaves an empty name and is refused. Without data it is the path of an existing
  // file and is used whole further down.
  if (data && (name.empty() || name == "." || name == "..")) return false;
  if (data && table->pdfFieldIsAt() >= 0) {
    // A shown attachments row takes the found file as its own edit; with its address it is
    // one step that undo takes back.
    pf::UndoManager* undo = window() ? window()->undoManager() : nullptr;
    // Each begin needs its end: the group is closed below whether or not the file was attached.
    if (undo) undo->beginUndoGrouping();
    table->commitRecordViews();
    const HVServices::IRecordAttachments::RenameOptions unnamed{};
    const bool attached = table->appendPdfLink_linkData_linkDataLength_renameOptions_forRow(
        name.wstring(), data, length, options ? *options : unnamed, table->pdfFieldIsAt());
    if (attached) {
      table->commitRecordViews();
      // Only the attachments field is copied from the table; the other fields were gathered above.
      m_currentRecord.SetField(HVServices::Fields::kFileAttachments,
                               table->getRecord().GetField(HVServices::Fields::kFileAttachments));
      m_rememberRecordChanged = true;
      if (pf::Window* w = window()) w->setDocumentEdited(true);
      (void)doAttachUrl_skipIfAlreadyAttached(url, true);
    }
    if (undo) undo->endUndoGrouping();
    return attached;
  }
  // Works on a copy so that a failed append leaves m_currentRecord and its attachments field
  // untouched.
  OZRecord copy = m_currentRecord;
  CStyledString links = copy.GetField(HVServices::Fields::kFileAttachments);
  bool added = false;
  if (data) {
    added = m_pdfFieldHelper->AppendLink(links, &copy, name.wstring().c_str(), data, length,
                                         nullptr, options);
  } else {
    Refloom::SrcFileSink source(fileName);
    added = m_pdfFieldHelper->AppendLink(links, &copy, &source, true, nullptr, options);
  }
  if (!added) return false;
  m_currentRecord.SetField(HVServices::Fields::kFileAttachments, links);
  // True only if there is an address and UpdateUrlField put it into the record; the address row is
  // marked as changed only then.
  const bool newUrl =
      !url.empty() && CFindFullTextTasks::UpdateUrlField(m_currentRecord, url, true);
  doReloadFields();
  // Marked after doReloadFields, because the rendering in it replaces the rows together with their
  // marks. An index below 0 means the row is not shown, and m_rememberRecordChanged covers that
  // case.
  if (table->pdfFieldIsAt() >= 0) table->setRowChanged(table->pdfFieldIsAt());
  if (newUrl && table->urlFieldIsAt() >= 0) table->setRowChanged(table->urlFieldIsAt());
  m_rememberRecordChanged = true;
  if (pf::Window* w = window()) {
    w->setDocumentEdited(true);
    // The rows were made again: what undo remembers of the old ones is gone.
    w->undoManager()->removeAllActions();
  }
  (void)doAttachUrl_skipIfAlreadyAttached(url, true);
  return true;
}

void ReferenceWindowController::doReloadFields() {
  // A new reference is not in the library yet: nothing to tell, but its rows are shown again
  // all the same, or what was attached to it would not be seen.
  if (m_myRecordIndex >= 0)
    if (Refloom::INotifyChangedRecord* notifier = changedRecordNotifier())
      HVServices::FailOnError(notifier->RecordShown(&m_currentRecord));
  renderRecordViewsWith(m_currentRecord);
}

bool ReferenceWindowController::removePDF(std::int64_t index) {
  OZRefItemTable* table = masterView();
  return table && table->removePdfLink(index);
}

void ReferenceWindowController::updateLibrary() {
  // A new reference has no row in the library window, so there is nothing to reload or select.
  if (m_myRecordIndex == -1) return;
  if (OZReferenceWindowLibrary* host = library()) {
    host->reloadData();
    // Reloading may lose the selection, so the reference is selected again by id; false replaces
    // the selection and does not extend it.
    if (m_myDatabase) host->selectRefID_byExtendingSelection(recordID().c_str(), false);
  }
  makeWindowTitle();
  setStatusBarTimestamps();
  if (OZReferenceWindowLibrary* host = library()) host->UpdateQuickEdit(false);
}

// The text goes into both copies, so it counts as stored and not as an edit: refreshWithUserEdits
// would otherwise see a difference from the library and revert would compare with outdated text.
void ReferenceWindowController::attachmentsReloaded(const std::wstring& text) {
  m_currentRecord.SetField(Fields::kFileAttachments, CStyledString(text.c_str()));
  m_recordRevertFrame.SetField(Fields::kFileAttachments, CStyledString(text.c_str()));
}

void ReferenceWindowController::revertReference() {
  m_currentRecord = OZRecord();
  if (m_myRecordIndex == -1 || recordID().empty()) {
    // A new reference has no stored state to return to and starts again empty with the default
    // type.
    m_currentRecord.SetReferenceType(defaultRefType());
  } else {
    LoadXML(m_myDatabase.get(), recordID().c_str(), m_currentRecord);
    if (Refloom::INotifyChangedRecord* notifier = changedRecordNotifier())
      HVServices::FailOnError(notifier->RecordShown(&m_currentRecord));
  }
  // Both copies are equal again from here, and the rows are then rebuilt from the current one
  // without change marks.
  m_recordRevertFrame = m_currentRecord;
  renderRecordViewsWith(m_currentRecord);
  if (OZReferenceWindow* w = referenceWindow()) w->setDocumentReverted();
  m_rememberRecordChanged = false;
  resetFileFieldHelpers();
  if (OZRefItemTable* table = masterView(); table && table->countRows() > 0) {
    table->selectRow(0);
    table->setSelectionRange_forRow(pf::Range{0, 0}, 0);
  }
}

// Merges a record changed in the library with what the user has edited here. It compares the newly
// loaded record with the last stored copy, gathers only the changed rows and renders the merged
// result. False means there was no id, database or table to work with; a failed load leaves by a
// thrown error.
bool ReferenceWindowController::refreshWithUserEdits() {
  const std::string id = recordID();
  OZRefItemTable* table = masterView();
  if (id.empty() || !m_myDatabase || !table) return false;
  OZRecord synced;
  LoadXML(m_myDatabase.get(), id.c_str(), synced);
  // The library still holds what was last loaded, so the rows, their edits and the undo steps are
  // left alone.
  if (synced == m_recordRevertFrame) return true;
  SelectedField selected;
  saveSelectedField(&selected);
  HVServices::ReferenceTypeID type = popupRefType();
  // Only a type that differs from the last stored one is the user's choice. With stored type 3 and
  // 3 in the pop-up, 0 is passed to the merge; with 5 in the pop-up, 5 is passed.
  if (type == m_recordRevertFrame.GetReferenceType()) type = 0;
  OZRecord edits;
  std::vector<HVServices::FieldID> edited;
  const pf::Ref<pf::Font> font = referenceTextFont();
  for (std::int32_t i = 0; i < table->countRows(); ++i) {
    const HVServices::FieldID field = table->FIDforRow(i);
    const pf::AttributedString* contents = table->getAttributedContentsForRow(i);
    // Rows without a change mark are left out of the edits, so an old value is not put forward as
    // the user's.
    if (!table->isRowChanged(i) || field == 0 || !contents) continue;
    // A copy is converted, so the text the row is showing stays as it is.
    pf::AttributedString text(*contents);
    changeNtoR(text);
    edits.SetField(field, styledStringFromAttributedString(&text, font));
    edited.push_back(field);
  }
  m_currentRecord = MergeSyncRecordWithUserEdits(synced, edits, type, m_pdfFieldHelper.get(),
                                                 m_imageFieldHelper.get());
  // The synced record, not the merged one, becomes the basis for comparison, because the merged
  // edits are still unsaved.
  m_recordRevertFrame = synced;
  renderRecordViewsWith(m_currentRecord);
  // The type has no row that could be marked, so a merged type unlike the stored one has to be
  // remembered here as an unsaved change.
  if (m_currentRecord.GetReferenceType() != m_recordRevertFrame.GetReferenceType()) {
    if (pf::Window* w = window()) w->setDocumentEdited(true);
    m_rememberRecordChanged = true;
  }
  // The rendering above made new rows without marks. Marking the edited fields again lets
  // recordChanged still report them, by field because their row numbers may have moved.
  for (HVServices::FieldID field : edited)
    table->setRowChanged(table->RowIDforFieldID(field));
  restoreSelectedField(&selected);
  return true;
}

void ReferenceWindowController::saveSelectedField(SelectedField* field) const {
  if (!field) return;
  *field = SelectedField{};
  OZRefItemTable* table = masterView();
  if (!table) return;
  // The selected field, or the one that had the focus last.
  std::int64_t row = table->TiledMultiviewColumn::selectedRow();
  // No valid row is selected when the focus is elsewhere. The last selected row is then kept as
  // inactive, so that restoring it does not count as an active selection.
  if (row < 0 || row >= table->countRows()) {
    row = table->lastSelectedRow();
    field->inactive = true;
  }
  field->fieldID = table->FIDforRow(row);
}

void ReferenceWindowController::restoreSelectedField(const SelectedField* field) {
  OZRefItemTable* table = masterView();
  if (!field || !table || field->fieldID == 0) return;
  // Searched by field id, since the row number may differ after the rows are rebuilt. If the field
  // is no longer shown, the selection is left as it is.
  for (std::int32_t i = 0; i < table->countRows(); ++i)
    if (table->FIDforRow(i) == field->fieldID) {
      if (field->inactive)
        table->inactiveSelectRow(i);
      else
        table->selectRow(i);
      return;
    }
}

// --- commands

void ReferenceWindowController::OnRefTypeSelectionChanged(pf::Object* sender) {
  OZRefItemTable* table = masterView();
  if (!table) return;
  // The field and its text selection are noted before the rows are rebuilt for the new type and
  // set again at the end, if that type shows the field.
  const std::int64_t row = table->selectedRow();
  const HVServices::FieldID field = table->FIDforRow(row);
  const pf::Range range = table->getRowSelectionRange(row);
  // Typed text is gathered first so that it survives the rebuild. This also writes the type from
  // the window's pop-up, which the choice below replaces.
  loadNewRecordFromRIVs(m_currentRecord);
  HVServices::ReferenceTypeID type = popupRefType();
  // The choice may come from a menu item, the toolbar or the window's own pop-up. After a choice
  // in the toolbar the window's pop-up still shows the old type, so the sender's tag decides;
  // rendering then brings both pop-ups into line.
  if (auto* item = dynamic_cast<pf::MenuItem*>(sender))
    type = static_cast<HVServices::ReferenceTypeID>(item->tag());
  else if (sender && sender == toolbarTypePopup())
    type = static_cast<HVServices::ReferenceTypeID>(toolbarTypePopup()->selectedTag());
  m_currentRecord.SetReferenceType(type);
  renderRecordViewsWith(m_currentRecord);
  if (pf::Window* w = window()) w->setDocumentEdited(true);
  // The rebuilt rows carry no marks, and the type has no row of its own, so the change must be
  // remembered here.
  m_rememberRecordChanged = true;
  if (field != 0 && range.location != pf::Range::NotFound)
    (void)selectRowUsingFieldID_range(field, range);
}

void ReferenceWindowController::doNextPrevRecord(pf::Object* sender) {
  // Naming the reference's own index and id saves its edits and loads it again. If the user
  // cancels or this fails, the walk stops at the shown reference.
  if (recordChanged() && !setRecordInfo_itsID(m_myRecordIndex, m_myRefID)) return;
  // A sender other than the next button steps back.
  const std::int64_t step = sender == nextRecordButton() ? 1 : -1;
  if (!m_myRecList) return;
  const std::int64_t count = m_myRecList->GetCount();
  if (count <= 0) return;
  // The walk wraps around: with 5 records, 4 + 1 = 5 becomes 0, and 0 - 1 = -1 becomes 4. The
  // list's current count is used, not the count given at set-up, which only governs the buttons.
  std::int64_t index = m_myRecordIndex + step;
  if (index >= count) index = 0;
  if (index < 0) index = count - 1;
  // The library window shows another list now: the walk has nothing to follow.
  if (OZReferenceWindowLibrary* host = library();
      host && host->currentRecordList().get() != m_myRecList.get()) {
    setNavigationEnabled(false, false);
    return;
  }
  Ovalith::CBasePtr<HVServices::IString> id;
  // The id is fetched before anything is replaced, so a failure leaves the shown reference in
  // place.
  if (m_myRecList->GetRecordKey(index, id.Out()) != 0 || !id) return;
  OZRefItemTable* table = masterView();
  const HVServices::FieldID field = table ? table->FIDforRow(table->selectedRow()) : 0;
  if (!setRecordInfo_itsID(index, id)) return;
  m_rememberRecordChanged = false;
  if (field != 0) (void)selectRowUsingFieldID_range(field, pf::Range{0, 0});
  // The library window's selection follows the walk, replacing what was selected there.
  if (OZReferenceWindowLibrary* host = library())
    host->selectRefID_byExtendingSelection(recordID().c_str(), false);
}

// The status of a stored reference is written at once and is not an edit to be saved. If that
// fails, the flag goes back so that the button matches the library. A new reference only keeps the
// flag, which loadNewRecordFromRIVs writes into the record on saving.
void ReferenceWindowController::OnChangeReadStatus() {
  m_bIsRead = !m_bIsRead;
  if (!m_bNewRecord && !recordID().empty()) {
    try {
      notifyReadStatusChanged(m_bIsRead);
    } catch (std::int16_t) {
      m_bIsRead = !m_bIsRead;
    }
  }
  updateReadStatusButton();
}

void ReferenceWindowController::notifyReadStatusChanged(bool read) {
  StSaving saving(m_isSaving);
  const char* value = read ? "1" : "0";
  // With a library window the change goes through it as a field change for a list of just this
  // record; the method then ends without a store of its own.
  if (OZReferenceWindowLibrary* host = library()) {
    if (Ovalith::CBasePtr<HVServices::IRecordList> list = listOfThisRecord())
      host->recordsChangedInGrid_field_value(list.get(), Fields::kRead, value);
    return;
  }
  // Without a library window the status goes straight into the library.
  OZRecord stored;
  // The stored record is loaded and changed, not m_currentRecord, so that unsaved edits are not
  // written along with the status.
  LoadXML(m_myDatabase.get(), recordID().c_str(), stored);
  stored.SetField(Fields::kRead, refWindowText(read ? L"1" : L"0"));
  (void)StoreXML(m_myDatabase.get(), recordID().c_str(), stored, false);
}

const pf::MethodTable& ReferenceWindowController::methods() const {
  return classMethods();
}

const pf::MethodTable& ReferenceWindowController::classMethods() {
  // Built once on the first call, starting from the base class's table so that inherited actions
  // stay available. The names are the selectors the controls send, including the colon, and must
  // match them exactly.
  static const auto t =
      pf::MethodTable::of<ReferenceWindowController>(pf::WindowController::classMethods())
          .action("doNextPrevRecord:", &ReferenceWindowController::doNextPrevRecord)
          .action("OnRefTypeSelectionChanged:",
                  &ReferenceWindowController::OnRefTypeSelectionChanged)
          .action("OnChangeReadStatus:", &ReferenceWindowController::OnChangeReadStatus)
          .action("OnReferencesEmail:", &ReferenceWindowController::OnReferencesEmail)
          .action("OnNavigationSegment:", &ReferenceWindowController::OnNavigationSegment)
          .action("OnShowHideFieldsChanged:", &ReferenceWindowController::OnShowHideFieldsChanged)
          .action("OnActivateReference:", &ReferenceWindowController::OnActivateReference)
          .action("OnActivatePDF:", &ReferenceWindowController::OnActivatePDF)
          .action("OnPDFCloseRef:", &ReferenceWindowController::OnPDFCloseRef)
          .action("OnLayoutSegment:", &ReferenceWindowController::OnLayoutSegment);
  return t;
}
