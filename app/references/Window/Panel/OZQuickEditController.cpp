/*
 * Runs the quick edit panel, where the selected reference is shown, edited, saved or reverted
 * without a window of its own. A selection arrives in setRecordInfo, which loads the view, saves
 * the reference shown so far and passes the new ID through displayRecordInfo to the reference
 * panel. The panel holds the record being edited, while m_recordID says which reference is shown
 * and drives the title, the read-only state and the trash check. A successful save ends in
 * recordWasSaved, which refreshes the library, title, summary and preview. The container view
 * takes menu actions and forwards them to the controller.
 */
#include "app/references/Window/Panel/OZQuickEditController.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "HVServices/IStringImp.h"
#include "Refloom/INotifyChangedRecord.h"
#include "app/core/Common/Text/LocalString.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/Services/FailOnError.h"
#include "app/core/Window/OZBasicAlert.h"
#include "app/references/SharedRecords/LibraryRecord.h"
#include "app/references/SharedRecords/LibraryRecordProxy.h"
#include "app/references/Window/Document/ReferenceEditorSupport.h"
#include "app/references/Window/Fields/OZRefAutoCompleteText.h"
#include "app/references/Window/Fields/OZRefItemTable.h"
#include "app/references/Window/Panel/OZQuickEditLibrary.h"
#include "foundation/Common/CaughtFailure.h"
#include "pf/NotificationCenter.h"
#include "pf/UserDefaults.h"
#include "pf/ui/Alert.h"
#include "pf/ui/Button.h"
#include "pf/ui/DraggingInfo.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/Pasteboard.h"
#include "pf/ui/SegmentedControl.h"
#include "pf/ui/TextField.h"
#include "pf/ui/TextView.h"
#include "pf/ui/Window.h"

namespace {

using Common::localized;

constexpr unsigned kQuickEditFill = pf::View::WidthSizable | pf::View::HeightSizable;
constexpr double kQuickEditTitleHeight = 22;
constexpr double kQuickEditTabsHeight = 24;
// The save question's answers, by the order of its buttons.
constexpr long kQuickEditYes = 1000;
constexpr long kQuickEditNo = 1001;

// Marks the shared record as being saved for a scope, also when an error passes through.
class StQuickEditSaving {
 public:
  explicit StQuickEditSaving(LibraryRecord& record) : m_record(record) {
    m_record.setIsSaving(true);
  }
  ~StQuickEditSaving() { m_record.setIsSaving(false); }
  // A copy's destructor would clear the saving flag while the save was still running.
  StQuickEditSaving(const StQuickEditSaving&) = delete;
  StQuickEditSaving& operator=(const StQuickEditSaving&) = delete;

 private:
  LibraryRecord& m_record;
};

}  // namespace

// --- the container

void OZQuickEditContainer::setController(OZQuickEditController* controller) {
  // The link is weak, so a container still in use after its controller has gone does not keep it
  // alive. The forwarding methods below therefore test controller() on each call.
  m_controller = pf::Weak<OZQuickEditController>(controller);
}

void OZQuickEditContainer::save(pf::Object* sender) {
  if (OZQuickEditController* c = controller()) c->save(sender);
}

bool OZQuickEditContainer::validateMenuItem(pf::MenuItem& item) {
  OZQuickEditController* c = controller();
  // Without a controller the item stays enabled, though its action then does nothing.
  return c ? c->validateMenuItem(item) : true;
}

void OZQuickEditContainer::OnToolsTermslistsSubmenuAction(pf::Object* sender) {
  if (OZQuickEditController* c = controller())
    c->termListFieldHelper().OnToolsTermslistsSubmenuAction(sender);
}

void OZQuickEditContainer::OnToolsTermslistsSubmenuDefaultAction(pf::Object* sender) {
  if (OZQuickEditController* c = controller())
    c->termListFieldHelper().OnToolsTermslistsSubmenuDefaultAction(sender);
}

void OZQuickEditContainer::OnToolsDefineTermlists(pf::Object* sender) {
  if (OZQuickEditController* c = controller())
    c->termListFieldHelper().OnToolsDefineTermlists(sender);
}

void OZQuickEditContainer::OnToolsLinkTermLists(pf::Object* sender) {
  if (OZQuickEditController* c = controller())
    c->termListFieldHelper().OnToolsLinkTermLists(sender);
}

const pf::MethodTable& OZQuickEditContainer::classMethods() {
  static const auto table =
      pf::MethodTable::of<OZQuickEditContainer>(pf::View::classMethods())
          .action("save:", &OZQuickEditContainer::save)
          .action(TermListFieldHelper::kUpdateAction, &OZQuickEditContainer::OnTermsSubmenuUpdate)
          .action(TermListFieldHelper::kSubmenuAction,
                  &OZQuickEditContainer::OnToolsTermslistsSubmenuAction)
          .action("OnToolsTermslistsSubmenuDefaultAction:",
                  &OZQuickEditContainer::OnToolsTermslistsSubmenuDefaultAction)
          .action("OnToolsDefineTermlists:", &OZQuickEditContainer::OnToolsDefineTermlists)
          .action("OnToolsLinkTermLists:", &OZQuickEditContainer::OnToolsLinkTermLists)
          .action("OnGroupSelectTerm:", &OZQuickEditContainer::OnGroupSelectTerm)
          .method("validateMenuItem:", &OZQuickEditContainer::validateMenuItem);
  return table;
}

const pf::MethodTable& OZQuickEditContainer::methods() const {
  return classMethods();
}

// --- the controller

OZQuickEditController::OZQuickEditController(std::shared_ptr<OZQuickEditLibrary> library)
    : m_library(std::move(library)) {
  m_termListFieldHelper.setController_document(this, m_library ? m_library->document() : nullptr);
  // The handler captures a bare this, so the destructor has to remove the observer before the
  // object goes away.
  pf::NotificationCenter::defaultCenter().addObserver(
      this, kRecPermissionsNotification, pf::Value(),
      [this](const pf::Notification&) { OnPermissionsChange(); });
}

OZQuickEditController::~OZQuickEditController() {
  pf::NotificationCenter::defaultCenter().removeObserver(this);
  // The panel may outlive its controller in a view: it keeps neither the library nor the
  // record the controller gave it.
  if (m_ReferenceViewController) {
    m_ReferenceViewController->setSaveSync(nullptr);
    m_ReferenceViewController->forgetLibrary();
  }
}

void OZQuickEditController::loadView() {
  const pf::Rect frame(0, 0, 512, 400);
  auto root = pf::make<OZQuickEditContainer>(frame);
  root->setController(this);
  root->setIdentifier("quickEdit");
  root->setAutoresizingMask(kQuickEditFill);
  // The rows are placed from the top down. With a height of 400 the title starts at 378, the tabs
  // at 350 (400 - 22 - 4 - 24), and the record view fills 0 to 346, leaving gaps of 4 between
  // them.
  const double top = frame.height();
  m_ReferenceTitle = pf::make<pf::TextField>(
      pf::Rect(8, top - kQuickEditTitleHeight, frame.width() - 16, kQuickEditTitleHeight));
  m_ReferenceTitle->setIdentifier("quickEditTitle");
  m_ReferenceTitle->setEditable(false);
  m_ReferenceTitle->setAutoresizingMask(pf::View::WidthSizable | pf::View::MinYMargin);
  const double tabsTop = top - kQuickEditTitleHeight - 4;
  m_referenceSegmentedCtrl = pf::make<pf::SegmentedControl>(
      pf::Rect(8, tabsTop - kQuickEditTabsHeight, 300, kQuickEditTabsHeight));
  m_referenceSegmentedCtrl->setIdentifier("quickEditTabs");
  m_referenceSegmentedCtrl->setAutoresizingMask(pf::View::MinYMargin);
  m_referenceSegmentedCtrl->setSegmentCount(AltReferenceViewController::kTabCount);
  m_referenceSegmentedCtrl->setLabel(localized("Summary"), AltReferenceViewController::kSummaryTab);
  m_referenceSegmentedCtrl->setLabel(localized("Reference"),
                                     AltReferenceViewController::kReferenceTab);
  m_referenceSegmentedCtrl->setLabel(localized("PDF"), AltReferenceViewController::kPdfTab);
  m_referenceSegmentedCtrl->setTarget(this);
  // The name must match the one under which classMethods registers OnTabChanged.
  m_referenceSegmentedCtrl->setAction(pf::Selector("OnTabChanged:"));
  const double below = std::max(0.0, tabsTop - kQuickEditTabsHeight - 4);
  m_RecordViewContainer = pf::make<pf::View>(pf::Rect(0, 0, frame.width(), below));
  m_RecordViewContainer->setIdentifier("quickEditRecordView");
  m_RecordViewContainer->setAutoresizingMask(kQuickEditFill);
  m_RecordViewContainer->setAutoresizesSubviews(true);
  m_NoRecordsMessage = pf::make<pf::TextField>(pf::Rect(8, top / 2 - 11, frame.width() - 16, 22),
                                               localized("No References Selected"));
  m_NoRecordsMessage->setIdentifier("quickEditNoRecords");
  m_NoRecordsMessage->setEditable(false);
  m_NoRecordsMessage->setAutoresizingMask(pf::View::WidthSizable | pf::View::MinYMargin |
                                          pf::View::MaxYMargin);
  root->setAutoresizesSubviews(true);
  root->addSubviews(
      {m_ReferenceTitle, m_referenceSegmentedCtrl, m_RecordViewContainer, m_NoRecordsMessage});
  setView(root);
  // The reference panel, once, filling its container.
  m_ReferenceViewController = pf::make<AltReferenceViewController>();
  m_ReferenceViewController->setTabsSegmentedControl(m_referenceSegmentedCtrl.get());
  if (pf::View* panel = m_ReferenceViewController->view()) {
    panel->setFrame(m_RecordViewContainer->bounds());
    m_RecordViewContainer->addSubview(pf::Ref<pf::View>(panel));
  }
  // Until a selection arrives the view shows just the message.
  setNoRecords(true);
}

LibraryRecordProxy* OZQuickEditController::libraryRecordProxy() const {
  return m_ReferenceViewController ? m_ReferenceViewController->libraryRecordProxy() : nullptr;
}

bool OZQuickEditController::recordEdited() const {
  return m_ReferenceViewController && m_ReferenceViewController->recordEdited();
}

void OZQuickEditController::setRecordEdited(bool edited) {
  if (m_ReferenceViewController) m_ReferenceViewController->setRecordEdited(edited);
}

// --- showing a selection

void OZQuickEditController::setRecordInfo(const std::string& recordID) {
  (void)view();
  // Selecting the shown reference again refreshes its record in place: there is no save question,
  // and the selected field is left alone.
  if (isDisplayingRecordID(recordID)) {
    if (LibraryRecordProxy* proxy = libraryRecordProxy())
      if (LibraryRecord* record = proxy->libraryRecord()) (void)record->refreshRecord();
    return;
  }
  // The save below can run a modal question, and events handled meanwhile could release the last
  // other reference to this controller.
  pf::Ref<OZQuickEditController> keep(this);
  const bool valid = isValidRecordID(recordID);
  // The field selected in the reference shown so far is selected in the next one.
  if (valid && m_ReferenceViewController)
    m_ReferenceViewController->saveSelectedField(&m_selectedFieldState);
  // The reference shown so far is saved first, asking as the user chose, with no Cancel.
  (void)saveIfChanged_withCancel(false, false);
  if (valid) {
    // This comes before displayRecordInfo, which fills in the title that setNoRecords blanks, and
    // which switches back to the message if the library cannot give the record.
    setNoRecords(false);
    displayRecordInfo(recordID);
    if (m_ReferenceViewController && m_ReferenceViewController->hasRecord())
      m_ReferenceViewController->restoreSelectedField(&m_selectedFieldState);
  } else {
    displayRecordInfo(std::string());
    setNoRecords(true);
  }
}

void OZQuickEditController::setNoRecords(bool none) {
  // The title is blanked in both cases, so the previous reference's title never stays behind. The
  // null checks allow a call before the view is loaded.
  if (m_ReferenceTitle) m_ReferenceTitle->setStringValue(pf::String());
  if (m_ReferenceTitle) m_ReferenceTitle->setHidden(none);
  if (m_referenceSegmentedCtrl) m_referenceSegmentedCtrl->setHidden(none);
  if (m_RecordViewContainer) m_RecordViewContainer->setHidden(none);
  if (m_NoRecordsMessage) m_NoRecordsMessage->setHidden(!none);
}

void OZQuickEditController::displayRecordInfo(const std::string& recordID) {
  AltReferenceViewController* panel = m_ReferenceViewController.get();
  // Set first, because determineReadOnly and makeWindowTitle below read the ID from this member.
  m_recordID = recordID;
  if (!panel) return;
  if (!isValidRecordID(recordID)) {
    panel->setRecordId_library(std::string(), nullptr);
    return;
  }
  panel->setNewRecord(false);
  panel->setSaveSync(this);
  panel->setRecordId_library(recordID, m_library.get());
  if (!panel->hasRecord()) {
    // The library could not give the record: the panel shows none.
    m_recordID.clear();
    setNoRecords(true);
    return;
  }
  // This has to wait until the panel holds the new record, since determineReadOnly asks the panel
  // whether it is in the trash.
  panel->setReadOnly(determineReadOnly());
  // The terms of the last search are kept, so they are marked again in each reference that is
  // shown.
  panel->enableSearchHighlight_withTerms(m_cachedTerms);
  makeWindowTitle();
  try {
    if (Refloom::INotifyChangedRecord* notifier = changedRecordNotifier())
      if (OZRecord* record = panel->ozRecord())
        HVServices::FailOnError(notifier->RecordShown(record));
  } catch (std::int16_t) {
    // FailOnError has queued the engine's message; the reference stays shown.
  }
}

void OZQuickEditController::makeWindowTitle() {
  pf::String title;
  if (hasValidRecordID()) {
    // The title is made from the library's record list and not from the panel's fields, so it
    // follows a save rather than the typing.
    Ovalith::CBasePtr<HVServices::IRecordList> list =
        recordListOfRecord(m_library ? m_library->dbList() : nullptr, m_recordID);
    title = pf::String::fromWide(referenceCitationTitle(list.get())).value_or(pf::String());
  } else {
    title = localized("New Reference");
  }
  if (m_ReferenceTitle) m_ReferenceTitle->setStringValue(title);
}

bool OZQuickEditController::canAttachFile() {
  // The common gate for drops, PDFs and figures: it needs a record that can be written and a field
  // table whose PDF helper exists.
  AltReferenceViewController* panel = m_ReferenceViewController.get();
  return panel && panel->hasRecord() && !determineReadOnly() && panel->refsDetail() &&
         panel->refsDetail()->pdfFieldHelper();
}

bool OZQuickEditController::attachFile(const std::wstring& path, bool relative) {
  if (!canAttachFile()) return false;
  AltReferenceViewController* panel = m_ReferenceViewController.get();
  // What the user typed reaches the shared record before the rows are made again.
  panel->commitRecordViews();
  if (!panel->refsDetail()->doAppendPdfLink_useRelative_suppressErrorMsg(path, relative, false))
    return false;
  // The second commit brings the new link into the shared record. The edited mark then lets
  // validateMenuItem offer save: and revertReference: for it.
  panel->commitRecordViews();
  panel->setRecordEdited(true);
  return true;
}

bool OZQuickEditController::isValidDropTarget(const pf::DraggingInfo& info) {
  // A drag that names a source is turned down, as is one without file names.
  return info.pasteboard && !info.source.get() &&
         info.pasteboard->hasType(pf::Pasteboard::kFileNamesType) && canAttachFile();
}

bool OZQuickEditController::handleDragOperation(const pf::DraggingInfo& info) {
  if (!isValidDropTarget(info)) return false;
  const std::optional<pf::Value> names =
      info.pasteboard->propertyListForType(pf::Pasteboard::kFileNamesType);
  if (!names || !names->isArray()) return false;
  bool attached = false;
  // Entries that are not strings are skipped. The |= still calls attachFile after an earlier
  // success, so three files of which the second fails give two links and true.
  for (const pf::Value& name : names->arrayValue())
    if (const std::string* file = name.ifString())
      if (auto wide = pf::String::fromUtf8(*file).value_or(pf::String()).wide())
        attached |= attachFile(*wide, true);
  return attached;
}

void OZQuickEditController::attachPDF(pf::Object* sender) {
  if (canAttachFile()) m_ReferenceViewController->refsDetail()->OnLinkToPDF(sender);
}

void OZQuickEditController::attachFigure(pf::Object* sender) {
  if (!canAttachFile()) return;
  m_ReferenceViewController->refsDetail()->OnReferencesAttachFigure(sender);
  // Brings what the attach command changed in the views into the shared record.
  m_ReferenceViewController->commitRecordViews();
}

bool OZQuickEditController::determineReadOnly() {
  AltReferenceViewController* panel = m_ReferenceViewController.get();
  // Whatever cannot be established counts as read-only: no panel, no valid ID or no library. A
  // reference that is open in its own window is read-only here as well, so that it is edited in
  // one place at a time.
  if (!panel || !hasValidRecordID() || !m_library) return true;
  if (m_library->hasOpenReferenceWindow(m_recordID.c_str())) return true;
  if (panel->isInTrash()) return true;
  return m_library->IsReadOnly();
}

void OZQuickEditController::OnPermissionsChange() {
  // The answer is worked out afresh, so a library that becomes writable also unlocks the reference
  // shown.
  if (m_ReferenceViewController && m_ReferenceViewController->hasRecord())
    m_ReferenceViewController->setReadOnly(determineReadOnly());
}

// --- saving and reverting

bool OZQuickEditController::saveIfChanged_withCancel(bool noAsk, bool withCancel) {
  // True means the caller may go on: there was nothing to save, or the changes were saved,
  // discarded or reverted. False means the question was cancelled or the save failed, and the
  // edits are still there.
  AltReferenceViewController* panel = m_ReferenceViewController.get();
  // Holding the proxy keeps the record alive while an alert runs and while it is being saved.
  pf::Ref<LibraryRecordProxy> proxy(libraryRecordProxy());
  LibraryRecord* record = proxy ? proxy->libraryRecord() : nullptr;
  if (!panel || !record || !record->recordEdited()) return true;
  // Text still in the field views has to reach the record before it is tested for being empty and
  // then stored.
  panel->commitRecordViews();
  if (record->ozRecord()->IsEmpty()) {
    (void)OZBasicAlert(localized("IDS_CANNOT_SAVE_EMPTY_REF"), pf::String(), std::nullopt,
                       std::nullopt, std::nullopt);
    record->setRecordEdited(false);
    record->revert();
    return true;
  }
  // A reference without a valid ID is not looked up in the trash.
  if (m_library && hasValidRecordID() && m_library->recordInTrash(m_recordID.c_str())) {
    (void)OZBasicAlert(localized("IDS_CANNOT_SAVE_TRASH_REF"), pf::String(), std::nullopt,
                       std::nullopt, std::nullopt);
    record->revert();
    return true;
  }
  (void)OZRefItemTable::prepareRatingForSave(*record->ozRecord(), *record->ozRecordRevertFrame(),
                                             panel->refsDetail());
  pf::UserDefaults* defaults = pf::UserDefaults::standardIfAny();
  if (!noAsk) {
    const std::optional<std::string> ask =
        defaults ? defaults->stringForKey("ShowSaveDialog") : std::nullopt;
    // A missing preference asks, as does "T"; with another value the save goes ahead without a
    // question.
    if (!ask || *ask == "T") {
      auto alert = pf::make<pf::Alert>();
      alert->setMessageText(
          localized("Do you want to save the changes you made to this reference?"));
      alert->setAlertStyle(pf::AlertStyle::Warning);
      (void)alert->addButtonWithTitle(localized("Yes"));
      (void)alert->addButtonWithTitle(localized("No"));
      if (withCancel) (void)alert->addButtonWithTitle(localized("Cancel"));
      const long answer = alert->runModal();
      // Yes is 1000 and No is 1001, so a Cancel button added third, or another way of ending the
      // alert, lands here and keeps the edits.
      if (answer != kQuickEditYes && answer != kQuickEditNo) return false;
      if (answer == kQuickEditNo) {
        record->revert();
        return true;
      }
    }
  }
  pf::Ref<OZQuickEditController> keep(this);
  // Read before the save, which gives a new reference its ID.
  const bool wasNew = !hasValidRecordID();
  // "1" switches the term update on; "0", a missing value or text that does not start with a
  // number leaves it off.
  const bool updateTerms =
      defaults &&
      std::atoi(defaults->stringForKey("termsUpdateDuringDataEntry").value_or("0").c_str()) != 0;
  // On an error the guard's destructor runs before the handler, so the record is no longer marked
  // as saving when the failure is logged.
  try {
    StQuickEditSaving saving(*record);
    (void)record->save_permitPdfIndexProgressDlg(updateTerms, true);
  } catch (...) {
    // The store failed and says why; the edits stay, so the reference can be saved again.
    Common::LogCaught();
    return false;
  }
  // For a new reference m_recordID is not valid, so the lookup uses the ID the record itself has
  // after the save. If no list comes back, no notification is sent.
  if (wasNew && m_library)
    if (Ovalith::CBasePtr<HVServices::IRecordList> added =
            recordListOfRecord(m_library->dbList(), record->recordID()))
      m_library->notifyRecordsAdded(added.get());
  recordWasSaved();
  return true;
}

void OZQuickEditController::recordWasSaved() {
  AltReferenceViewController* panel = m_ReferenceViewController.get();
  // Typing after the save starts an undo step of its own, and the changed flags start again from
  // the stored state.
  if (panel && panel->refsDetail()) {
    panel->refsDetail()->breakUndoCoalescingForTextViews();
    panel->refsDetail()->removeAllUndoActionsForAttachmentViews();
    panel->refsDetail()->clearChangedFlags();
  }
  // The library is updated before the title is made, because the title is read from it.
  updateLibrary();
  makeWindowTitle();
  // The preview formats what is stored, which has just changed.
  if (panel) {
    panel->updateSummaryView();
    panel->updateRecordPreview();
  }
  try {
    if (Refloom::INotifyChangedRecord* notifier = changedRecordNotifier())
      if (OZRecord* record = panel ? panel->ozRecord() : nullptr)
        HVServices::FailOnError(notifier->RecordSaved(record));
  } catch (std::int16_t) {
    // FailOnError has queued the engine's message; the reference is saved.
  }
}

// Saves without the question, which also makes the Cancel argument irrelevant. The alerts for an
// empty reference or one in the trash still appear.
void OZQuickEditController::save(pf::Object*) {
  (void)saveIfChanged_withCancel(true, false);
}

void OZQuickEditController::revertReference(pf::Object*) {
  pf::Ref<LibraryRecordProxy> proxy(libraryRecordProxy());
  LibraryRecord* record = proxy ? proxy->libraryRecord() : nullptr;
  if (!record) return;
  const long answer = OZBasicAlert(
      localized("Discard all changes to this reference?"),
      localized("Reverting will discard any unsaved changes and restore the most recently "
                "saved version."),
      localized("Revert"), localized("Cancel"), std::nullopt);
  // This alert numbers its buttons from 1, unlike the save question above: 1 is Revert, and other
  // answers leave the edits alone.
  if (answer != 1) return;
  record->revert();
  try {
    // The reference is announced as shown once more, because its contents have just gone back to
    // the saved ones.
    if (Refloom::INotifyChangedRecord* notifier = changedRecordNotifier())
      HVServices::FailOnError(notifier->RecordShown(record->ozRecord()));
  } catch (std::int16_t) {
    // FailOnError has queued the engine's message.
  }
}

// --- tabs and focus

void OZQuickEditController::changeTab(long index) {
  (void)view();
  pf::SegmentedControl* tabs = m_referenceSegmentedCtrl.get();
  const long count = tabs ? long(tabs->segmentCount()) : 0;
  // An index outside the tabs, such as -1 or one equal to the count, falls back to the first tab.
  // Without the control the count is 0, so the first tab is chosen whatever was asked.
  if (index < 0 || index >= count) index = 0;
  if (tabs) tabs->setSelectedSegment(index);
  if (m_ReferenceViewController) m_ReferenceViewController->changeTab(index);
}

void OZQuickEditController::OnTabChanged(pf::Object* sender) {
  if (m_ReferenceViewController) m_ReferenceViewController->OnTabChanged(sender);
}

long OZQuickEditController::tab() const {
  return m_ReferenceViewController ? m_ReferenceViewController->selectedTab() : 0;
}

void OZQuickEditController::makeFirstResponder() {
  if (AltReferenceViewController* panel = m_ReferenceViewController.get())
    panel->makeFirstResponder();
}

std::int32_t OZQuickEditController::termListFieldID() const {
  // The field is the one in the table's selected row, and only while the reference tab is active.
  // 0 stands for no field, which selectedTextView turns into null.
  AltReferenceViewController* panel = m_ReferenceViewController.get();
  OZRefItemTable* table = panel && panel->referenceTabIsActive() ? panel->refsDetail() : nullptr;
  return table ? panel->fidForRow(table->selectedRow()) : 0;
}

pf::TextView* OZQuickEditController::selectedTextView() const {
  AltReferenceViewController* panel = m_ReferenceViewController.get();
  const HVServices::FieldID fid = termListFieldID();
  return panel && fid > 0 ? panel->referenceFieldViewForFieldID(fid) : nullptr;
}

std::optional<pf::String> OZQuickEditController::termListFieldString() const {
  pf::TextView* tv = selectedTextView();
  // Without a selected field the answer is an empty string, not an empty optional.
  return tv ? tv->string() : pf::String();
}

pf::Range OZQuickEditController::termListFieldSelectedRange() const {
  pf::TextView* tv = selectedTextView();
  return tv ? tv->selectedRange() : pf::Range{};
}

std::size_t OZQuickEditController::termListFieldLength() const {
  pf::TextView* tv = selectedTextView();
  return tv ? tv->string().length() : 0;
}

void OZQuickEditController::insertTerms_selectedRange(const pf::String& text, pf::Range range) {
  insertTermsIntoField(selectedTextView(), text, range);
}

bool OZQuickEditController::validateMenuItem(pf::MenuItem& item) {
  // The term list helper is asked first; an empty optional means the item is not one of its own,
  // and the checks below decide.
  if (const std::optional<bool> answer = m_termListFieldHelper.validateMenuItem(item))
    return *answer;
  const std::string& name = item.action().text();
  const bool libraryWritable = m_library && !m_library->IsReadOnly();
  AltReferenceViewController* panel = m_ReferenceViewController.get();
  if (name == "OnFindFullText:" || name == "OnReferencesConvertFigures:" || name == "paste:")
    return false;
  if (name == "OnReferencesAttachFigure:") return libraryWritable;
  if (name == "save:") return recordEdited() && libraryWritable;
  if (name == "OnRefTypeSelectionChanged:")
    return panel && panel->hasRecord() && !determineReadOnly();
  // Reverting goes by the read-only state last given to the panel, while changing the reference
  // type above works it out anew.
  if (name == "revertReference:")
    return panel && !panel->readOnly() && !panel->isInTrash() && recordEdited();
  // Actions not named above stay enabled.
  return true;
}

void OZQuickEditController::enableSearchHighlight_withTerms_withFieldID(
    bool on, const std::vector<pf::String>& terms, HVServices::FieldID field) {
  m_highlightSearchTerms = on;
  // Keeping the terms lets this be called before the view is loaded: displayRecordInfo hands them
  // to the panel with the next reference.
  m_cachedTerms = terms;
  m_highlightFieldID = field;
  if (m_ReferenceViewController) m_ReferenceViewController->enableSearchHighlight_withTerms(terms);
}

// --- what the field table asks

Ovalith::CBasePtr<HVServices::IDatabase> OZQuickEditController::myDatabase() const {
  return m_library ? m_library->getDatabase() : nullptr;
}

Ovalith::CBasePtr<HVServices::IString> OZQuickEditController::myRefID() const {
  return Ovalith::CBasePtr<HVServices::IString>(
      HVServices::IStringImp::CreateInstance(m_recordID.c_str()));
}

void OZQuickEditController::updateLibrary() {
  if (m_library) m_library->updateLibrary();
}

const pf::MethodTable& OZQuickEditController::classMethods() {
  // Built on the first call and then shared by all controllers. Menus and the tab control reach
  // the methods by these names, so renaming one here means renaming it where it is sent.
  static const auto table =
      pf::MethodTable::of<OZQuickEditController>(pf::Object::classMethods())
          .action("save:", &OZQuickEditController::save)
          .action("revertReference:", &OZQuickEditController::revertReference)
          .action("OnTabChanged:", &OZQuickEditController::OnTabChanged)
          .method("validateMenuItem:", &OZQuickEditController::validateMenuItem);
  return table;
}

const pf::MethodTable& OZQuickEditController::methods() const {
  return classMethods();
}
