// The reference windows open on a library's records: found by record id so that a change
// made elsewhere refreshes them, saves them first, or closes them.
#include <algorithm>
#include <set>

#include "HVServices/IString.h"
#include "app/library/Window/LibraryDocument.h"
#include "app/library/Window/LibraryRecordList.h"
#include "app/library/Window/LibraryReferenceWindow.h"
#include "app/library/Window/LibraryReferenceWindowAdapter.h"
#include "app/library/Window/LibraryReferenceWindows.h"
#include "app/library/controllers/LibraryMessages.h"
#include "app/references/Window/OZQuickEditController.h"
#include "pf/Runtime.h"

namespace {

std::vector<std::string> referenceKeysOf(HVServices::IRecordList* records) {
  std::vector<std::string> keys;
  for (std::int64_t i = 0; records && i < records->GetCount(); ++i) {
    Ovalith::CBasePtr<HVServices::IString> key;
    // A position that gives no id is skipped.
    if (records->GetRecordKey(i, key.Out()) == 0 && key) keys.emplace_back(key->c_str());
  }
  return keys;
}

}  // namespace

LibraryDocument::ReferenceWindowFactory& LibraryDocument::referenceWindowFactory() {
  static ReferenceWindowFactory factory;
  return factory;
}

void LibraryDocument::addReferenceWindow(const pf::Ref<LibraryReferenceWindow>& window) {
  if (window) m_listOfReferenceWindowControllers.push_back(window);
}

void LibraryDocument::removeReferenceWindow(LibraryReferenceWindow* window) {
  auto& windows = m_listOfReferenceWindowControllers;
  windows.erase(std::remove_if(windows.begin(), windows.end(),
                               [window](const auto& w) { return w.get() == window; }),
                windows.end());
}

LibraryReferenceWindow* LibraryDocument::getOpenRefWinCon(const std::string& recordID) const {
  std::vector<pf::Ref<LibraryReferenceWindow>> all = openRefWinCons(recordID);
  return all.empty() ? nullptr : all.front().get();
}

std::vector<pf::Ref<LibraryReferenceWindow>> LibraryDocument::openRefWinCons(
    const std::string& recordID) const {
  std::vector<pf::Ref<LibraryReferenceWindow>> found;
  // A window on a new, unsaved reference is never one of a record's.
  for (const auto& window : m_listOfReferenceWindowControllers)
    if (window->myRecordIndex() != -1 && window->myRefID() == recordID) found.push_back(window);
  return found;
}

void LibraryDocument::OnReferencesNewReference(pf::Object*) {
  if (IsReadOnly()) return;
  pf::Ref<LibraryReferenceWindow> window;
  if (const ReferenceWindowFactory& factory = referenceWindowFactory()) {
    LibraryRecordList* list = libraryRecordList();
    window = factory(*this, getDatabase().get(), list ? list->currentRecordList() : nullptr);
  } else {
    window = OpenNewReferenceWindow(*this);
  }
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

void LibraryDocument::refreshReferenceWindows(HVServices::IRecordList* records) {
  const std::vector<std::string> ids = referenceKeysOf(records);
  // Every window of a record: a second one left stale would later write its old text
  // over the change.
  for (const std::string& id : ids)
    for (const auto& window : openRefWinCons(id))
      if (!window->isSaving()) window->refreshWithUserEdits();
  refreshRecords(ids);
}

std::int64_t LibraryDocument::saveBeforeChange(HVServices::IRecordList* records) {
  if (!records) return 1;
  pf::Ref<pf::Object> keep(this);
  // Every window of each record saves first, so that none keeps an older text to write
  // back after the change.
  for (const std::string& id : referenceKeysOf(records))
    for (const auto& window : openRefWinCons(id))
      if (!window->saveIfChanged_withCancel(false, true)) return 0;
  LibraryRecordList* list = libraryRecordList();
  if (!list || !list->quickEditController()) return 1;
  return list->quickEditController()->saveIfChanged_withCancel(false, true) ? 1 : 0;
}

std::int64_t LibraryDocument::closeReferenceWindows(HVServices::IRecordList* records) {
  if (!records) return 1;
  const std::vector<std::string> keys = referenceKeysOf(records);
  const std::set<std::string> ids(keys.begin(), keys.end());
  std::int64_t answer = 1;
  // On a copy: a window takes itself off the list as it closes.
  const std::vector<pf::Ref<LibraryReferenceWindow>> windows = m_listOfReferenceWindowControllers;
  for (const auto& window : windows) {
    if (answer == 0) break;
    if (!ids.count(window->myRefID())) continue;
    window->revertReference();
    answer = window->close_RefWindow() ? 1 : 0;
  }
  return answer;
}
