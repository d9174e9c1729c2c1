/*
 * Shows one library record in a tabbed panel and writes the edits made there back to it. The
 * record is reached through a proxy and shared with other views, so text typed in the rows goes
 * first into the table's own record, then field by field into the shared one, and a notification
 * tells the other views. Changes made elsewhere come back through the notifyLibraryRecord methods,
 * which skip those the panel sent itself where it would only repeat work. Field rows and the PDF
 * are costly, so two stale flags put them off until their tab is shown. Binding a record loads the
 * view first, since the rows, popup and buttons exist only from then on.
 */
#include "app/references/Window/Panel/AltReferenceViewController.h"

#include <algorithm>
#include <cstdint>

#include "HVServices/FieldIds.h"
#include "HVServices/IReferenceTypeInfo.h"
#include "HVServices/IReferenceTypeTable.h"
#include "HVServices/IString.h"
#include "HVServices/RefTypeIds.h"
#include "app/core/Application/RefTypeLookup.h"
#include "app/core/Common/Text/LocalString.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/Window/DisplayFonts.h"
#include "app/pdfview/Window/PDFWindowContainerController.h"
#include "app/references/SharedRecords/CPdfFieldHelper.h"
#include "app/references/SharedRecords/LibraryRecord.h"
#include "app/references/SharedRecords/LibraryRecordManager.h"
#include "app/references/Window/Document/ReferenceEditorSupport.h"
#include "app/references/Window/Fields/OZRefItemCell.h"
#include "app/references/Window/Fields/OZRefItemTable.h"
#include "app/references/Window/Panel/OZPreviewView.h"
#include "app/references/Window/Panel/OZQuickEditLibrary.h"
#include "app/references/Window/Panel/ReferenceSummaryTable.h"
#include "app/references/Window/Panel/RetractionWatchWarning.h"
#include "foundation/Common/CaughtFailure.h"
#include "pf/NotificationCenter.h"
#include "pf/UserDefaults.h"
#include "pf/ui/Button.h"
#include "pf/ui/Font.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/PopUpButton.h"
#include "pf/ui/ScrollView.h"
#include "pf/ui/SegmentedControl.h"
#include "pf/ui/TextField.h"
#include "pf/ui/TextView.h"
#include "pf/ui/UndoManager.h"
#include "pf/ui/View.h"
#include "pf/ui/Window.h"

namespace {

constexpr unsigned kPanelFill = pf::View::WidthSizable | pf::View::HeightSizable;
constexpr double kPanelButtonBar = 32;
constexpr double kPanelTypeRow = 32;

// A missing proxy and a proxy without a record both come out as null, so callers need a single
// check before they touch the record.
LibraryRecord* panelRecordOf(const LibraryRecordProxy* proxy) {
  return proxy ? proxy->libraryRecord() : nullptr;
}

}  // namespace

// The observers are registered with an empty object value instead of one particular sender. The
// handlers for text and attachments therefore compare the sender with this panel's own table
// before they mark anything as edited.
AltReferenceViewController::AltReferenceViewController() {
  pf::NotificationCenter::defaultCenter().addObserver(
      this, pf::TextView::TextDidChangeNotification, pf::Value(),
      [this](const pf::Notification& n) { textDidChange(n.object().objectValue().get()); });
  // A file attached through the rows (dropped or pasted on the attachments) is an edit too.
  pf::NotificationCenter::defaultCenter().addObserver(
      this, OZRefItemTable::kAppendedPdfLink, pf::Value(), [this](const pf::Notification& n) {
        // Another panel's table posts the same notification, so only the panel's own table counts.
        // A read-only panel never marks its record as edited this way.
        if (m_refsDetail && !m_readOnly && n.object().objectValue().get() == m_refsDetail.get())
          setRecordEdited(true);
      });
  pf::NotificationCenter::defaultCenter().addObserver(
      this, pf::Window::WillCloseNotification, pf::Value(),
      [this](const pf::Notification& n) { windowWillCloseNotification(n); });
}

AltReferenceViewController::~AltReferenceViewController() {
  // The handlers registered in the constructor capture a bare pointer to the panel, so they have
  // to be gone before its members are destroyed.
  pf::NotificationCenter::defaultCenter().removeObserver(this);
  // The table may outlive the panel: it keeps nothing of the record that goes.
  if (m_refsDetail) {
    m_refsDetail->setPdfFieldHelper(nullptr);
    m_refsDetail->setImageFieldHelper(nullptr);
    m_refsDetail->setController(nullptr);
    m_refsDetail->setSpellCheckHost(nullptr);
  }
}

// Builds the tabs above a bottom strip that holds the Save button. With the 400 high frame and the
// 32 high strip, each tab starts at y 32 and is 368 high. The type row then begins at 368 - 32 =
// 336 within its tab, and the scroll view beneath it gets 336 - 4 = 332. The sizes only set the
// proportions, as the autoresizing masks adapt them to the real window.
void AltReferenceViewController::loadView() {
  const pf::Rect frame(0, 0, 512, 400);
  auto root = pf::make<pf::View>(frame);
  root->setIdentifier("referencePanel");
  root->setAutoresizingMask(kPanelFill);
  const pf::Rect tabFrame(0, kPanelButtonBar, frame.width(), frame.height() - kPanelButtonBar);
  for (long i = 0; i < kTabCount; ++i) {
    m_tabViews[std::size_t(i)] = pf::make<pf::View>(tabFrame);
    m_tabViews[std::size_t(i)]->setAutoresizingMask(kPanelFill);
    // Only the selected tab starts visible; changeTab keeps to the same rule afterwards.
    m_tabViews[std::size_t(i)]->setHidden(i != m_selectedTab);
    root->addSubview(m_tabViews[std::size_t(i)]);
  }
  m_tabViews[kSummaryTab]->setIdentifier("referenceSummaryTab");
  m_tabViews[kReferenceTab]->setIdentifier("referenceFieldsTab");
  m_tabViews[kPdfTab]->setIdentifier("referencePdfTab");
  loadSummaryTab();
  // The reference type heads the Reference tab, above the field rows.
  const double typeTop = tabFrame.height() - kPanelTypeRow;
  auto typeLabel = pf::make<pf::TextField>(pf::Rect(8, typeTop + 4, 110, 22),
                                           Common::localized("Reference Type"));
  typeLabel->setEditable(false);
  typeLabel->setAutoresizingMask(pf::View::MinYMargin);
  // The popup stays empty here. loadRecordRows fills it when the first record's rows are built.
  m_refTypePopup = pf::make<pf::PopUpButton>(pf::Rect(120, typeTop + 2, 260, 26));
  m_refTypePopup->setIdentifier("referenceTypePopup");
  m_refTypePopup->setAutoresizingMask(pf::View::MinYMargin);
  m_refTypePopup->setTarget(this);
  m_refTypePopup->setAction(pf::Selector("referenceTypeChanged:"));
  m_tabViews[kReferenceTab]->addSubviews({typeLabel, m_refTypePopup});
  m_refsDetailScroll =
      pf::make<pf::ScrollView>(pf::Rect(0, 0, tabFrame.width(), std::max(0.0, typeTop - 4)));
  m_refsDetailScroll->setAutoresizingMask(kPanelFill);
  m_refsDetail = pf::make<OZRefItemTable>(pf::Rect(0, 0, tabFrame.width(), 10));
  m_refsDetail->setSpellCheckHost(this);
  // Only the width follows the scroll view. The height is left out of the mask because the table
  // is the scrolled document and may be taller than the visible part.
  m_refsDetail->setAutoresizingMask(pf::View::WidthSizable);
  m_refsDetailScroll->setDocumentView(m_refsDetail);
  m_tabViews[kReferenceTab]->addSubview(m_refsDetailScroll);
  m_saveButton =
      pf::make<pf::Button>(pf::Rect(frame.width() - 96, 4, 88, 24), Common::localized("Save"));
  m_saveButton->setIdentifier("referencePanelSave");
  m_saveButton->setAutoresizingMask(pf::View::MinXMargin);
  m_saveButton->setTarget(this);
  m_saveButton->setAction(pf::Selector("save:"));
  // No record is bound yet, so there is nothing to save. updateSaveButton takes over from here.
  m_saveButton->setEnabled(false);
  root->addSubview(m_saveButton);
  loadStyleButtons(*root);
  setView(root);
  loadPDFController();
}

// Gives null for an index outside the tabs, and also before the view is loaded, as asking for a
// tab does not load it.
pf::View* AltReferenceViewController::tabView(long index) const {
  return index >= 0 && index < kTabCount ? m_tabViews[std::size_t(index)].get() : nullptr;
}

// --- binding

bool AltReferenceViewController::hasRecord() const {
  LibraryRecord* record = panelRecordOf(m_libraryRecordProxy.get());
  // A record whose ID is empty counts as no record here, although recordEdited and ozRecord still
  // reach it.
  return record && !record->recordID().empty();
}

bool AltReferenceViewController::isInTrash() const {
  // The library can be null while a record is bound, so without one the answer is simply no.
  return hasRecord() && m_library && m_library->recordInTrash(recordID().c_str());
}

std::string AltReferenceViewController::recordID() const {
  LibraryRecord* record = panelRecordOf(m_libraryRecordProxy.get());
  return record ? record->recordID() : std::string();
}

bool AltReferenceViewController::recordEdited() const {
  LibraryRecord* record = panelRecordOf(m_libraryRecordProxy.get());
  return record && record->recordEdited();
}

// The edited flag lives on the shared record, not in the panel. The Save button follows through
// the observation made in setRecordId_library, so callers need not update it themselves. Without a
// record the call does nothing.
void AltReferenceViewController::setRecordEdited(bool edited) {
  if (LibraryRecord* record = panelRecordOf(m_libraryRecordProxy.get()))
    record->setRecordEdited(edited);
}

// Hands out the shared record's own data, not a copy: a write through this pointer must be
// followed by a change notification if other views are to show it.
OZRecord* AltReferenceViewController::ozRecord() const {
  LibraryRecord* record = panelRecordOf(m_libraryRecordProxy.get());
  return record ? record->ozRecord() : nullptr;
}

// May be called before the view is loaded. The value is kept, and loadRecordRows applies it again
// to the table and the popup when rows are built.
void AltReferenceViewController::setReadOnly(bool readOnly) {
  m_readOnly = readOnly;
  if (m_refsDetail) m_refsDetail->setReadOnly(readOnly);
  if (m_refTypePopup) m_refTypePopup->setEnabled(!readOnly);
  // The PDF tab's attach entry follows.
  if (m_pdfController && hasRecord()) updatePDFMenu();
}

// Binds the panel to a record of the given library. An empty ID clears the panel, the ID already
// shown only refreshes it, and another ID fetches a new proxy and rebuilds what is displayed. A
// failure to get the record ends in clearRecord, so the panel never keeps showing the former one.
void AltReferenceViewController::setRecordId_library(const std::string& recordID,
                                                     OZQuickEditLibrary* library) {
  (void)view();
  if (recordID.empty()) {
    clearRecord();
    return;
  }
  // Compared before the assignment, as afterwards the old library is no longer known.
  const bool libraryChanged = m_library != library;
  m_library = library;
  if (libraryChanged) doEditStyleNotification();
  // For the record already shown, the undo steps, the proxy and the chosen attachment are kept,
  // and the rows are rebuilt only if refreshCurrentReference finds a difference.
  if (m_libraryRecordProxy && m_libraryRecordProxy->isProxyForRecord(recordID.c_str())) {
    refreshCurrentReference();
    updateSaveButton();
    updateSummaryView();
    updateRecordPreview();
    updateRetractions();
    return;
  }
  // The undo steps belong to the former record's text; run against the next record they would
  // change the wrong fields.
  resetUndoManager();
  LibraryRecordManager* manager = library ? library->libraryRecordManager() : nullptr;
  pf::Ref<LibraryRecordProxy> proxy;
  try {
    // The panel passes itself as the delegate, which ties it to the shared record's change, commit
    // and revert events.
    if (manager) proxy = manager->libraryRecordProxy_delegate(recordID.c_str(), this);
  } catch (...) {
    // The engine's failure was reported; the panel shows no record.
    Common::LogCaught();
    proxy = nullptr;
  }
  if (!proxy || !proxy->libraryRecord()) {
    // This also drops the library assigned above, so the next call with the same library counts as
    // a library change again.
    clearRecord();
    return;
  }
  // The attachment index only has meaning within one record. If the third attachment was chosen
  // (index 2), another record starts again at index 0.
  if (m_libraryRecordProxy != proxy) m_selectedPDFViewAttachment = 0;
  m_libraryRecordProxy = proxy;
  LibraryRecord* record = proxy->libraryRecord();
  // A new record takes its type from the user's preference. Zero, which also stands in when there
  // are no defaults, means no preference and selects kDefault. This must come before
  // displayNewReference, because the rows are made from the record's type.
  if (m_newRecord) {
    pf::UserDefaults* defaults = pf::UserDefaults::standardIfAny();
    const std::int64_t type = defaults ? defaults->integerForKey("DefRefType") : 0;
    record->ozRecord()->SetReferenceType(type != 0 ? static_cast<HVServices::ReferenceTypeID>(type)
                                                   : HVServices::RefTypes::kDefault);
  }
  // Assigning the member replaces the observation of the former record, so the Save button follows
  // only the one now shown.
  m_editedObservation = record->observeKey("recordEdited", [this] { updateSaveButton(); });
  displayNewReference();
  updateSaveButton();
  updateSummaryView();
  updateRecordPreview();
  updateRetractions();
}

// Lets go of the library and the record without redrawing. Unlike clearRecord it leaves the rows,
// the preview and the buttons as they are.
void AltReferenceViewController::forgetLibrary() {
  m_library = nullptr;
  m_editedObservation = nullptr;
  m_libraryRecordProxy = nullptr;
  if (m_refsDetail) m_refsDetail->setController(nullptr);
}

// Empties the panel. The proxy is dropped before the PDF, Save button, summary and retraction
// updates run, so that these find no record; updateSaveButton, for one, then disables the button
// and takes away the window's edited mark.
void AltReferenceViewController::clearRecord() {
  resetUndoManager();
  resetPDFView();
  m_selectedPDFViewAttachment = 0;
  m_library = nullptr;
  updateStylePickerItem();
  m_editedObservation = nullptr;
  m_libraryRecordProxy = nullptr;
  // Nothing is waiting to be built any more, so showing the Reference tab later must not try.
  m_rowsStale = false;
  updatePDFView();
  if (m_refsDetail) {
    m_refsDetail->setPdfFieldHelper(nullptr);
    m_refsDetail->setImageFieldHelper(nullptr);
    // An empty record replaces the table's own, so no field of the former one stays behind in it.
    m_refsDetail->setRecord(OZRecord());
    m_refsDetail->deleteAllRows();
  }
  updateSaveButton();
  updateSummaryView();
  showPreviewText(pf::String());
  updateRetractions();
}

// Decides whether the rows are built now or later. It can be called again for the same record, and
// changeTab does so when the Reference tab appears with stale rows.
void AltReferenceViewController::displayNewReference() {
  LibraryRecord* record = panelRecordOf(m_libraryRecordProxy.get());
  if (!m_refsDetail || !record) return;
  // The PDF is opened when its tab shows.
  m_pdfStale = true;
  if (m_selectedTab == kPdfTab) updatePDFView();
  // The rows are built when their tab shows: a selection that moves through the list
  // while another tab is shown costs no rows.
  m_rowsStale = !referenceTabIsActive();
  if (m_rowsStale) {
    // The former record's rows go even when the new ones wait. With no rows left,
    // commitRecordViews has nothing to write, so old text cannot end up in the new record.
    m_refsDetail->deleteAllRows();
    return;
  }
  loadRecordRows();
}

// Builds waiting rows without a change of tab, for callers that need the table's answer while
// another tab is shown. Rows already built are left alone.
void AltReferenceViewController::bindRowsIfStale() {
  if (!m_rowsStale || !hasRecord()) return;
  m_rowsStale = false;
  loadRecordRows();
}

// Fills the table from the shared record. The helpers, the read-only and new-record states and the
// record itself are set before createRecordViews, which makes the rows from them.
void AltReferenceViewController::loadRecordRows() {
  LibraryRecord* record = panelRecordOf(m_libraryRecordProxy.get());
  if (!m_refsDetail || !record) return;
  m_refsDetail->setImageFieldHelper(record->imageFieldHelper());
  m_refsDetail->setPdfFieldHelper(record->pdfFieldHelper());
  m_refsDetail->setParentDocument(m_library ? m_library->document() : nullptr);
  m_refsDetail->setController(m_saveSync.get());
  m_refsDetail->setReadOnly(m_readOnly);
  m_refsDetail->setNewRecord(m_newRecord);
  // The table works on its own record from here on. That is what lets refreshCurrentReference
  // compare the two and commitRecordViews carry over single fields.
  m_refsDetail->setRecord(*record->ozRecord());
  if (m_refTypePopup) {
    // The menu is filled once, on first need, and then reused for later records.
    if (m_refTypePopup->numberOfItems() == 0) fillReferenceTypeMenus({m_refTypePopup.get()});
    (void)m_refTypePopup->selectItemWithTag(getReferenceTypeId(*record->ozRecord()));
    m_refTypePopup->setEnabled(!m_readOnly);
  }
  try {
    m_refsDetail->createRecordViews();
  } catch (...) {
    // The engine could not name the fields: the rows made so far stay.
    Common::LogCaught();
  }
  // From here a changed flag means the row was edited after it was built. A flag left over from
  // the building would make commitRecordViews treat an untouched row as typed in.
  m_refsDetail->clearChangedFlags();
  // Fresh rows carry no search marks, so the terms kept from the last search are applied again.
  if (!m_searchTerms.empty()) enableSearchHighlight_withTerms(m_searchTerms);
}

void AltReferenceViewController::refreshCurrentReference() {
  LibraryRecord* record = panelRecordOf(m_libraryRecordProxy.get());
  if (!m_refsDetail || !record) return;
  // There are no rows to compare yet, so displayNewReference decides again whether to build or
  // keep waiting.
  if (m_rowsStale) {
    displayNewReference();
    return;
  }
  // The rows are rebuilt only when what they show differs: a row being typed in keeps
  // its text, selection and undo.
  m_refsDetail->commitRecordViews();
  // The table has just taken in the text of its views, so equal records mean the rows already show
  // what the shared record holds.
  if (m_refsDetail->getRecord() == *record->ozRecord()) return;
  // The rows are made again: the selected field keeps its place and the keyboard.
  SelectedFieldState selected;
  saveSelectedField(&selected);
  displayNewReference();
  // A field ID of 0 means that no field was selected, so there is nothing to put back.
  if (selected.fid != 0) restoreSelectedField(&selected);
}

// --- editing

void AltReferenceViewController::commitRecordViews() {
  LibraryRecord* record = panelRecordOf(m_libraryRecordProxy.get());
  if (!m_refsDetail || !record) return;
  // First step: the views' text goes into the table's own record. The loop below then carries it
  // to the shared one.
  m_refsDetail->commitRecordViews();
  // Only the rows typed in here: another view's edits of the same record stay.
  OZRecord* shared = record->ozRecord();
  // Stays false if no value really differs. For example, with three rows where only the title was
  // typed in, just the title is written and one notification goes out; if the title was typed back
  // to its old text, none does.
  bool changed = false;
  for (std::int32_t row = 0; row < m_refsDetail->countRows(); ++row) {
    OZRefItemCell* cell = m_refsDetail->cellAt(row);
    // Rows with field ID 0 stand for no field of the record, so they have nothing to write.
    if (!cell || !cell->changed() || cell->fieldID() == 0) continue;
    // The flag is cleared even when the value turns out equal, so the row is not looked at again
    // until the next edit.
    m_refsDetail->setRowUnChanged(row);
    const CStyledString value = m_refsDetail->getRecord().GetField(cell->fieldID());
    if (shared->GetField(cell->fieldID()) == value) continue;
    shared->SetField(cell->fieldID(), value);
    changed = true;
  }
  // One notification covers all the fields written. Passing the panel as sender makes its own
  // notifyLibraryRecordChanged return at once, which avoids a needless refresh.
  if (changed) record->notfiyRecordChanged(this);
}

// Applies the type chosen in the popup, whose item tags are reference type IDs. The order matters:
// typed text is committed, the type is set, the rows are rebuilt, and only then are the other
// views told.
void AltReferenceViewController::referenceTypeChanged(pf::Object*) {
  LibraryRecord* record = panelRecordOf(m_libraryRecordProxy.get());
  pf::MenuItem* chosen =
      m_refTypePopup ? m_refTypePopup->itemAtIndex(m_refTypePopup->indexOfSelectedItem()) : nullptr;
  if (!record || !chosen) return;
  const auto type = static_cast<HVServices::ReferenceTypeID>(chosen->tag());
  // The popup already shows the new choice, so it is set back to the type the record really has.
  if (m_readOnly) {
    (void)m_refTypePopup->selectItemWithTag(getReferenceTypeId(*record->ozRecord()));
    return;
  }
  // The rows are about to be rebuilt from the shared record, so text still only in them has to
  // reach it first.
  commitRecordViews();
  // Choosing the current type again must not mark the record as edited.
  if (type == record->ozRecord()->GetReferenceType()) return;
  record->ozRecord()->SetReferenceType(type);
  setRecordEdited(true);
  // The rows follow the type; a field the new type lacks keeps its row while it holds text.
  refreshCurrentReference();
  record->notfiyRecordChanged(this);
}

// Receives the text changes of every text view, so it first checks that the sender lies inside
// this panel's table. The edited flag is set only if it is not set yet, so further keystrokes
// cause no more work.
void AltReferenceViewController::textDidChange(const pf::Object* sender) {
  const auto* text = dynamic_cast<const pf::View*>(sender);
  if (!text || !m_refsDetail || !text->isDescendantOf(*m_refsDetail) || m_readOnly) return;
  // Typing in a field makes the reference edited for every view of it.
  if (!recordEdited()) setRecordEdited(true);
}

void AltReferenceViewController::save(pf::Object* sender) {
  // The save object does the actual saving. If there is none, or it does not offer the save
  // interface, the command has no effect.
  auto* saver = dynamic_cast<OZReferenceSaveDelegate*>(m_saveSync.get());
  if (!saver) return;
  // Saving may lead to the panel being released, so this reference keeps it alive until the call
  // returns.
  pf::Ref<AltReferenceViewController> keep(this);
  saver->save(sender);
}

void AltReferenceViewController::resetUndoManager() {
  // The undo manager is the window's, so this clears the steps of everything in that window. A
  // view not loaded yet is left unloaded.
  if (pf::View* root = isViewLoaded() ? view() : nullptr)
    if (pf::Window* w = root->window()) w->undoManager()->removeAllActions();
}

void AltReferenceViewController::updateSaveButton() {
  const bool edited = recordEdited();
  if (m_saveButton) m_saveButton->setEnabled(edited);
  // The window's mark of unsaved changes says what the Save button says.
  if (pf::Window* w = isViewLoaded() ? view()->window() : nullptr) w->setDocumentEdited(edited);
}

// Finds the first row that has both a field and a text view. A read-only panel gives null, as
// nothing in it can be typed in.
pf::TextView* AltReferenceViewController::firstTextView() const {
  if (!m_refsDetail || m_readOnly) return nullptr;
  for (std::int32_t row = 0; row < m_refsDetail->countRows(); ++row)
    if (OZRefItemCell* cell = m_refsDetail->cellAt(row); cell && cell->fieldID() != 0)
      if (pf::TextView* text = m_refsDetail->getTextViewForRow(row)) return text;
  return nullptr;
}

void AltReferenceViewController::enableSearchHighlight_withTerms(
    const std::vector<pf::String>& terms) {
  // Kept for rows that do not exist yet: loadRecordRows marks them with these terms when it builds
  // them.
  m_searchTerms = terms;
  // The terms alone decide: none clears every mark, in the rows, the summary and the
  // preview alike.
  for (OZPreviewView* text : {static_cast<OZPreviewView*>(m_summaryView.get()), m_previewView.get(),
                              m_mirrorPreviewView.get()})
    if (text) {
      if (terms.empty())
        text->enableSearchHighlight(false);
      else
        text->enableSearchHighlight_withTerms(true, terms);
    }
  if (!m_refsDetail) return;
  for (std::int32_t row = 0; row < m_refsDetail->countRows(); ++row)
    if (OZRefItemCell* cell = m_refsDetail->cellAt(row))
      cell->enableSearchHighlight(!terms.empty(), terms);
}

// --- tabs

void AltReferenceViewController::setTabsSegmentedControl(pf::SegmentedControl* control) {
  // Held weakly because the control is handed in from outside and may go away before the panel;
  // changeTab checks for that.
  m_tabsSegmentedControl = pf::Weak<pf::SegmentedControl>(control);
  if (control) control->setSelectedSegment(m_selectedTab);
}

// Shows one tab and does the work put off for it. An index out of range, such as -1, falls back to
// the first tab.
void AltReferenceViewController::changeTab(long index) {
  if (index < 0 || index >= kTabCount) index = 0;
  (void)view();
  m_selectedTab = index;
  for (long i = 0; i < kTabCount; ++i)
    if (m_tabViews[std::size_t(i)]) m_tabViews[std::size_t(i)]->setHidden(i != index);
  // The control is often the one that asked for the change, so it is set only if it shows
  // something else.
  if (pf::SegmentedControl* tabs = m_tabsSegmentedControl.get())
    if (tabs->selectedSegment() != index) tabs->setSelectedSegment(index);
  // Runs after m_selectedTab is set, because displayNewReference asks whether the Reference tab is
  // active and would otherwise put the rows off again.
  if (m_rowsStale && referenceTabIsActive()) displayNewReference();
  if (m_pdfStale && index == kPdfTab) updatePDFView();
}

void AltReferenceViewController::OnTabChanged(pf::Object* sender) {
  auto* tabs = dynamic_cast<pf::SegmentedControl*>(sender);
  if (!tabs) return;
  // A check of the list stays within the shown reference from now on.
  m_spellCheckListMode = false;
  changeTab(tabs->selectedSegment());
}

// --- the shared record's events

void AltReferenceViewController::notifyLibraryRecordChanged(pf::Object* sender) {
  // The panel's own change is already on show; handling it would only repeat the comparison of
  // records.
  if (sender == this) return;
  // A visible PDF is refreshed now, a hidden one when changeTab next shows its tab.
  if (m_selectedTab == kPdfTab)
    refreshPDFView();
  else
    m_pdfStale = true;
  refreshCurrentReference();
  updateSaveButton();
  updateSummaryView();
}

void AltReferenceViewController::notifyLibraryRecordCommitChanges(pf::Object*) {
  // Pushes text still held in the rows into the shared record on request. Other views then hear of
  // it through the usual change notification.
  commitRecordViews();
}

void AltReferenceViewController::notifyLibraryRecordReverted(pf::Object* sender) {
  if (sender == this) return;
  // The undo steps describe edits the record no longer holds, and running one would bring dropped
  // text back.
  resetUndoManager();
  // What the rows show is the edits being dropped: they are built again from the record.
  SelectedFieldState selected;
  saveSelectedField(&selected);
  displayNewReference();
  if (selected.fid != 0) restoreSelectedField(&selected);
  updateSaveButton();
  updateSummaryView();
}

// Decides by action name whether a menu item is enabled. Attachment and record commands are
// answered here, and other actions are passed to the save object if it can validate them.
bool AltReferenceViewController::validateMenuItem(pf::MenuItem& item) {
  const std::string& action = item.action().text();
  const OZRecord* shown = ozRecord();
  LibraryRecord* record = panelRecordOf(m_libraryRecordProxy.get());
  // True only if there is a PDF helper and the attachments field holds text, so the commands below
  // may use both once this has been checked.
  const bool attached = shown && record && record->pdfFieldHelper() &&
                        !shown->GetField(HVServices::Fields::kFileAttachments).text.empty();
  if (action == "attachFile:") return canChangeAttachments();
  if (action == "deleteAttachment:") return canChangeAttachments() && attached;
  if (action == "convertToRelative:") {
    // The answer comes from the table, which may still be waiting for its rows if another tab is
    // shown.
    bindRowsIfStale();
    return canChangeAttachments() && m_refsDetail->canConvertPDFLinks();
  }
  if (action == "openAttachment:") return hasRecord() && attached;
  if (action == "openInPreview:" || action == "OnOpenLinkPDF:")
    return hasRecord() && attached && !m_readOnly;
  if (action == "saveAttachmentAs:") return hasRecord() && attached;
  if (action == "renameAttachment:") {
    // An item made for one attachment carries its index; any other item means the attachment
    // selected at the moment.
    std::int64_t index = item.representedObject().isInteger()
                             ? item.representedObject().integerValue(-1)
                             : m_selectedAttachment;
    std::wstring name;
    return canRenameAttachment_linkName(&index, name);
  }
  if (action == "renamePDFs:") {
    LibraryRecord* shared = panelRecordOf(m_libraryRecordProxy.get());
    // The attached test stands before the last condition on purpose: it ensures that the record
    // and its PDF helper are not null when they are used there.
    return hasRecord() && !m_readOnly && !isInTrash() && !m_newRecord && attached &&
           shared->pdfFieldHelper()->CanRenameRelativePdfs(
               shared->ozRecord()->GetField(HVServices::Fields::kFileAttachments).text, nullptr);
  }
  // The library knows these two commands under other names, so they are translated before it is
  // asked.
  if (action == "viewSourceRecord:" || action == "viewRelatedRecords:")
    return hasRecord() && m_library &&
           m_library->validatesLibraryCommand(action == "viewSourceRecord:"
                                                  ? "OnReferencesViewSourceRecord:"
                                                  : "OnReferencesViewRelatedRecords:");
  // The menu state while a field of the panel has the keyboard is the save delegate's.
  pf::Object* saver = m_saveSync.get();
  // With nobody to ask, the item stays enabled.
  if (!saver || !saver->respondsTo(pf::Selector("validateMenuItem:"))) return true;
  return pf::invoke<bool, pf::MenuItem&>(*saver, pf::Selector("validateMenuItem:"), item);
}

// Maps action names to methods. Buttons and menus hold only the name, such as "save:" in loadView,
// so a new action needs an entry here before it can reach the panel. The table extends the base
// class's and is built once, on the first call.
const pf::MethodTable& AltReferenceViewController::classMethods() {
  static const auto table =
      pf::MethodTable::of<AltReferenceViewController>(pf::Object::classMethods())
          .action("save:", &AltReferenceViewController::save)
          .action("OnTabChanged:", &AltReferenceViewController::OnTabChanged)
          .action("selectPDF:", &AltReferenceViewController::selectPDF)
          .action("attachPDF:", &AltReferenceViewController::attachPDF)
          .action("attachFile:", &AltReferenceViewController::attachFile)
          .action("deleteAttachment:", &AltReferenceViewController::deleteAttachment)
          .action("openAttachment:", &AltReferenceViewController::openAttachment)
          .action("openInPreview:", &AltReferenceViewController::openInPreview)
          .action("OnOpenLinkPDF:", &AltReferenceViewController::OnOpenLinkPDF)
          .action("convertToRelative:", &AltReferenceViewController::convertToRelative)
          .action("viewSourceRecord:", &AltReferenceViewController::viewSourceRecord)
          .action("saveAttachmentAs:", &AltReferenceViewController::saveAttachmentAs)
          .action("renameAttachment:", &AltReferenceViewController::renameAttachment)
          .action("renamePDFs:", &AltReferenceViewController::renamePDFs)
          .action("viewRelatedRecords:", &AltReferenceViewController::viewRelatedRecords)
          .action("referenceTypeChanged:", &AltReferenceViewController::referenceTypeChanged)
          .action("doStyleMenu:", &AltReferenceViewController::doStyleMenu)
          .action("stylePicker:", &AltReferenceViewController::stylePicker)
          .action("bold:", &AltReferenceViewController::bold)
          .action("italic:", &AltReferenceViewController::italic)
          .action("underline:", &AltReferenceViewController::underline)
          .action("superscript:", &AltReferenceViewController::superscript)
          .action("subscript:", &AltReferenceViewController::subscript)
          .action("setArialFont:", &AltReferenceViewController::setArialFont)
          .action("setCourierNewFont:", &AltReferenceViewController::setCourierNewFont)
          .action("setTimesNewRomanFont:", &AltReferenceViewController::setTimesNewRomanFont)
          .action("find:", &AltReferenceViewController::find)
          .action("selectNextTab:", &AltReferenceViewController::selectNextTab)
          .action("selectPreviousTab:", &AltReferenceViewController::selectPreviousTab)
          .method("validateMenuItem:", &AltReferenceViewController::validateMenuItem);
  return table;
}

const pf::MethodTable& AltReferenceViewController::methods() const {
  return classMethods();
}

// --- the field rows by field

std::vector<HVServices::FieldID> AltReferenceViewController::fieldList() const {
  // Entry i belongs to row i. The list is empty while the rows are waiting to be built or the view
  // is not loaded.
  std::vector<HVServices::FieldID> fields;
  OZRefItemTable* table = m_refsDetail.get();
  for (std::int64_t row = 0; table && row < table->countRows(); ++row)
    fields.push_back(table->FIDforRow(row));
  return fields;
}

std::int64_t AltReferenceViewController::numberOfRowsInReferenceView() const {
  return m_refsDetail ? m_refsDetail->countRows() : 0;
}

// Gives 0, the value for no field, for a row outside the table, so callers may pass an unchecked
// row.
HVServices::FieldID AltReferenceViewController::fidForRow(std::int64_t row) const {
  OZRefItemTable* table = m_refsDetail.get();
  return table && row >= 0 && row < table->countRows() ? table->FIDforRow(row) : 0;
}

std::int64_t AltReferenceViewController::rowForFID(HVServices::FieldID fid) const {
  return m_refsDetail ? m_refsDetail->RowIDforFieldID(fid) : -1;
}

pf::TextView* AltReferenceViewController::referenceFieldViewForFieldID(
    HVServices::FieldID fid) const {
  // Field ID 0 is not looked up, as it stands for no field. A row of 0 or more also proves that
  // the table exists, because rowForFID gives -1 without one.
  const std::int64_t row = fid == 0 ? -1 : rowForFID(fid);
  return row >= 0 ? m_refsDetail->getTextViewForRow(static_cast<std::int32_t>(row)) : nullptr;
}

pf::String AltReferenceViewController::nameOfFieldID_forType(HVServices::FieldID fid,
                                                             HVServices::ReferenceTypeID type) {
  // Each step can fail: no type table, an unknown type, no label for the field, or text that is
  // not valid UTF-8. All of these give an empty name, which displayName takes as the sign to try
  // the next source.
  try {
    auto types = GetReferenceTypeTable();
    Ovalith::CBasePtr<HVServices::IReferenceTypeInfo> info;
    Ovalith::CBasePtr<HVServices::IString> label;
    if (!types || types->GetTypeByID(type, info.Out()) != 0 || !info ||
        info->GetFieldLabel(fid, label.Out()) != 0 || !label || !label->c_str())
      return {};
    return pf::String::fromUtf8(label->c_str()).value_or(pf::String());
  } catch (...) {
    Common::LogCaughtOnce();
    return {};  // no engine: no name
  }
}

// Tries the label of the record's own type, then that of the generic type, and finally "?", so the
// result is never empty. Without a record it starts at the generic label.
pf::String AltReferenceViewController::displayName(HVServices::FieldID fid) const {
  OZRecord* record = ozRecord();
  pf::String name = record ? nameOfFieldID_forType(fid, record->GetReferenceType()) : pf::String();
  if (name.empty()) name = nameOfFieldID_forType(fid, HVServices::RefTypes::kGeneric);
  return name.empty() ? pf::String(u"?") : name;
}

double AltReferenceViewController::fieldLabelWidth(const pf::String& text) {
  pf::Ref<pf::Font> font = fieldHeaderFont();
  return font ? font->widthOfString(text) : 0;
}

double AltReferenceViewController::calculateFieldLabelWidth() const {
  // The type popup's label takes part too, so this width is the minimum even without rows. With
  // label widths of 90 for the popup, 60 and 120 for two fields, the result is 120.
  double widest = fieldLabelWidth(Common::localized("Reference Type"));
  for (HVServices::FieldID fid : fieldList())
    widest = std::max(widest, fieldLabelWidth(displayName(fid)));
  return widest;
}
