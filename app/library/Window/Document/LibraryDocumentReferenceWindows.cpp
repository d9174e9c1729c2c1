// The reference windows open on a library's records: found by record id so that a change
// made elsewhere refreshes them, saves them first, or closes them.
#include <algorithm>

#include "HVServices/IString.h"
#include "app/library/Window/Document/LibraryDocument.h"
#include "app/library/Window/Document/LibraryReferenceWindow.h"
#include "app/library/Window/Document/LibraryReferenceWindowAdapter.h"
#include "app/library/Window/Document/LibraryReferenceWindows.h"
#include "app/library/Window/Document/LibraryTabsController.h"
#include "app/library/Window/List/LibraryRecordList.h"
#include "app/library/controllers/LibraryMessages.h"
#include "app/references/Window/Panel/OZQuickEditController.h"
#include "pf/Runtime.h"

// The static inside the function is built at first use and starts empty, so
// OnReferencesNewReference falls back to OpenNewReferenceWindow until one is assigned. It is
// returned by reference and shared by all library documents: assigning it for one library changes
// how every other one opens new references too.
LibraryDocument::ReferenceWindowFactory& LibraryDocument::referenceWindowFactory() {
  static ReferenceWindowFactory factory;
  return factory;
}

void LibraryDocument::addReferenceWindow(const pf::Ref<LibraryReferenceWindow>& window) {
  m_referenceWindows.add(window);
}

void LibraryDocument::removeReferenceWindow(LibraryReferenceWindow* window) {
  m_referenceWindows.remove(window);
}

LibraryReferenceWindow* LibraryDocument::getOpenRefWinCon(const std::string& recordID) const {
  return m_referenceWindows.first(recordID);
}

std::vector<pf::Ref<LibraryReferenceWindow>> LibraryDocument::openRefWinCons(
    const std::string& recordID) const {
  return m_referenceWindows.on(recordID);
}

void LibraryDocument::OnReferencesNewReference(pf::Object*) {
  if (IsReadOnly()) return;
  pf::Ref<LibraryReferenceWindow> window;
  if (const ReferenceWindowFactory& factory = referenceWindowFactory()) {
    LibraryRecordList* list = libraryRecordList();
    // The temporary that holds the database lives until the end of this statement, so the raw
    // pointer is good for the call only. The record list is null when the window has no list.
    window = factory(*this, getDatabase().get(), list ? list->currentRecordList() : nullptr);
  } else {
    window = OpenNewReferenceWindow(*this);
  }
  // Both ways of opening are checked here, so a null window never reaches addReferenceWindow.
  if (!window) {
    pf::Runtime::current().log("Error loading Nib for reference Window!");
    return;
  }
  addReferenceWindow(window);
}

void LibraryDocument::notifyRecordsAdded(HVServices::IRecordList* records) {
  HVServices::ParameterVector v = Controller::RecordsAddedMsg{records}.Pack();
  (void)sendControllerNotification_pParams_bDefer(Controller::RecordsAddedMsg::kCode, &v, false);
}

// The ids that the open windows report back drive the other two steps: the rows in the lists, and
// the retraction warnings of the panels that show one of those records.
void LibraryDocument::refreshReferenceWindows(HVServices::IRecordList* records) {
  const std::vector<std::string> ids = m_referenceWindows.refresh(records);
  refreshRecords(ids);
  // A retraction notice is kept beside the record, not in it: a panel showing one of the
  // records asks for its warning again.
  auto warn = [&ids](LibraryRecordList& list) {
    OZQuickEditController* panel = list.quickEditController();
    AltReferenceViewController* view = panel ? panel->altReferenceViewController() : nullptr;
    if (view && std::any_of(ids.begin(), ids.end(), [panel](const std::string& id) {
          return panel->isDisplayingRecordID(id);
        }))
      view->updateRetractions();
    return true;
  };
  if (LibraryRecordList* active = libraryRecordList()) warn(*active);
  if (LibraryTabsController* tabs = m_tabs.get()) tabs->forEachInactiveTab(warn);
}

// Answers 1 when the change may go ahead and 0 when a save did not go through. The reference
// windows are asked first; if they fail, the quick edit panel is not asked at all. No records, no
// list or no panel means nothing stands in the way.
std::int64_t LibraryDocument::saveBeforeChange(HVServices::IRecordList* records) {
  if (!records) return 1;
  // Members are still read after the windows have saved, so the document holds a reference to
  // itself until the method returns.
  pf::Ref<pf::Object> keep(this);
  if (!m_referenceWindows.saveBeforeChange(records)) return 0;
  LibraryRecordList* list = libraryRecordList();
  if (!list || !list->quickEditController()) return 1;
  return list->quickEditController()->saveIfChanged_withCancel(false, true) ? 1 : 0;
}

std::int64_t LibraryDocument::closeReferenceWindows(HVServices::IRecordList* records) {
  // Their PDFs go unsaved: a record in the trash is never written.
  closePDFViewersForRecordList_permitSave(records, false);
  return m_referenceWindows.closeFor(records);
}
