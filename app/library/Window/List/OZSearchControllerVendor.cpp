/*
 * Connects the window's search views to one search controller and to the document it searches.
 * Binding a document makes the controller, gives it the document's shared registry of online
 * searches and starts it listening; until then calls fall back to neutral answers. A search goes
 * through search(), which picks the online or the local path from the controller's current mode,
 * and each path locks the weakly held document for the length of the call. The registry itself
 * belongs to the document, whose two methods for making and ending it are defined here as well.
 */
#include "app/library/Window/List/OZSearchControllerVendor.h"

#include <algorithm>

#include "app/core/Controllers/TMacGeneralControllerImp.h"
#include "app/library/Window/Document/LibraryDocument.h"
#include "app/library/Window/List/LibraryListToolbarController.h"
#include "app/library/Window/List/LibraryRecordList.h"
#include "app/search/COnlineSearchMgr.h"
#include "app/search/CRemoteSearchController.h"

// Made on first use and kept by the document, so that vendors bound to the same document get the
// same registry.
CRemoteSearchControllers& LibraryDocument::remoteSearchControllers() {
  if (!m_RemoteControllers) m_RemoteControllers = std::make_shared<CRemoteSearchControllers>();
  return *m_RemoteControllers;
}

// Each controller is terminated while the registry still holds it, and only then are the responses
// and the controllers dropped. The registry object stays, so references handed out by
// remoteSearchControllers() remain valid and new searches can be added.
void LibraryDocument::endOnlineSearches() {
  if (!m_RemoteControllers) return;
  for (auto& [id, controller] : m_RemoteControllers->controllers)
    if (controller) controller->Terminate();
  m_RemoteControllers->responses.clear();
  m_RemoteControllers->controllers.clear();
}

OZSearchControllerVendor::~OZSearchControllerVendor() = default;

// A null document clears only the weak reference; a controller made earlier is kept. Binding again
// to a document replaces the controller, so pointers taken from searchController() before that
// must not be used afterwards.
void OZSearchControllerVendor::setOZDoc(LibraryDocument* document) {
  m_pDoc = pf::Weak<LibraryDocument>(document);
  if (!document) return;
  m_SearchController = std::make_unique<TMacGeneralControllerImp<CSearchController>>(document);
  // Init comes before StartListening so that the controller has the registry by the time the first
  // notification can reach it.
  m_SearchController->Init(&document->remoteSearchControllers());
  m_SearchController->StartListening();
}

// Without a controller the output lists stay as the caller passed them; the other list getters
// below do the same.
void OZSearchControllerVendor::getFieldLists_in_with(std::vector<std::int32_t>& ids,
                                                     std::vector<std::wstring>& names,
                                                     Common::SearchSpec& spec) {
  if (m_SearchController) m_SearchController->GetFieldLists(ids, names, spec);
}

void OZSearchControllerVendor::getSearchOperations_in_with_forFieldID(
    std::vector<std::int32_t>& ids, std::vector<std::wstring>& names, Common::SearchSpec& spec,
    std::int32_t fieldID) {
  if (m_SearchController) m_SearchController->GetSearchOperations(ids, names, spec, fieldID);
}

void OZSearchControllerVendor::getBooleanOperations_in_with(std::vector<std::int32_t>& ids,
                                                            std::vector<std::wstring>& names,
                                                            const Common::SearchSpec*) {
  if (m_SearchController) m_SearchController->GetBooleanOperations(ids, names, nullptr);
}

void OZSearchControllerVendor::getSearchOptionList_in_with(std::vector<std::int32_t>& ids,
                                                           std::vector<std::wstring>& names,
                                                           const Common::SearchSpec& spec) {
  if (m_SearchController) m_SearchController->GetSearchOptionList(ids, names, spec);
}

// The library mode is the fallback, so search() on an unbound vendor takes the local path, which
// then returns false.
std::int32_t OZSearchControllerVendor::getSearchOptionsMode() const {
  return m_SearchController ? m_SearchController->GetSearchOptionsMode()
                            : Controller::kLibraryOptions;
}

std::wstring OZSearchControllerVendor::panelTitle() const {
  return m_SearchController ? m_SearchController->GetPanelTitle() : std::wstring();
}

Common::SearchSpec OZSearchControllerVendor::getSearchSpec() const {
  return m_SearchController ? m_SearchController->GetSearchSpec() : Common::SearchSpec();
}

// Without a controller the search comes back unchanged, not emptied, so a caller can use the
// result in place of its own.
Common::SearchSpec OZSearchControllerVendor::convertSearchSpec(
    const Common::SearchSpec& spec) const {
  return m_SearchController ? m_SearchController->ConvertSearchSpec(spec) : spec;
}

void OZSearchControllerVendor::setSearchSpec(const Common::SearchSpec& spec) {
  if (m_SearchController) m_SearchController->SetSearchSpec(spec);
}

// No controller means false, here and in the checks below, so whatever depends on the answer is
// treated as not possible.
bool OZSearchControllerVendor::convertToSmartGroup(const Common::SearchSpec& spec) {
  return m_SearchController && m_SearchController->ConvertToSmartGroup(spec);
}

void OZSearchControllerVendor::loadDefaults() {
  if (m_SearchController) m_SearchController->LoadDefaults();
}

bool OZSearchControllerVendor::saveDefaults() {
  return m_SearchController && m_SearchController->SaveDefaults();
}

bool OZSearchControllerVendor::validateSearchSpec(const Common::SearchSpec& spec) const {
  return m_SearchController && m_SearchController->ValidateSearchSpec(spec);
}

bool OZSearchControllerVendor::canRemoveTerm(const Common::SearchSpec& spec) const {
  return m_SearchController && m_SearchController->CanRemoveTerm(spec);
}

bool OZSearchControllerVendor::canAddTerm(const Common::SearchSpec& spec) const {
  return m_SearchController && m_SearchController->CanAddTerm(spec);
}

bool OZSearchControllerVendor::validateInterfaceItem(std::int64_t item) const {
  return m_SearchController && m_SearchController->ValidateInterfaceItem(item);
}

bool OZSearchControllerVendor::validateOperation(std::int32_t operation) const {
  return m_SearchController && m_SearchController->ValidateOperation(operation);
}

// The controller takes the search first and the output second, the reverse of this method.
void OZSearchControllerVendor::getRowTypeMapping_with(std::vector<std::int32_t>& types,
                                                      const Common::SearchSpec& spec) const {
  if (m_SearchController) m_SearchController->GetRowTypeMapping(spec, types);
}

std::wstring OZSearchControllerVendor::getOperationCaption_with(std::int32_t operation,
                                                                const Common::SearchSpec& spec) {
  return m_SearchController ? m_SearchController->GetOperationCaption(operation, spec)
                            : std::wstring();
}

void OZSearchControllerVendor::onPauseResume() {
  if (m_SearchController) m_SearchController->OnPauseResume();
}

// The database and the shown list are fetched anew for each search, so the search follows whatever
// the tab shows at that moment. The list returned in output is released at the end; the caller
// gets only the controller's yes or no.
bool OZSearchControllerVendor::searchLocal(const Common::SearchSpec& spec) {
  pf::Ref<LibraryDocument> document = m_pDoc.lock();
  if (!document || !m_SearchController) return false;
  Ovalith::CBasePtr<HVServices::IDatabase> database = document->getDatabase();
  Ovalith::CBasePtr<HVServices::IRecordList> showing = document->currentRecordList();
  Ovalith::CBasePtr<HVServices::IRecordList> output;
  return m_SearchController->SearchLocal(spec, true, database.get(), showing.get(), output);
}

// The words are reset before anything can return early, so words from an earlier search never
// survive a call that could not run. An empty result also leaves the optional unset, which spares
// callers a separate test for an empty list.
void OZSearchControllerVendor::redoLocalSearch(std::optional<std::vector<std::wstring>>& words) {
  words.reset();
  pf::Ref<LibraryDocument> document = m_pDoc.lock();
  if (!document || !m_SearchController) return;
  Ovalith::CBasePtr<HVServices::IDatabase> database = document->getDatabase();
  Ovalith::CBasePtr<HVServices::IRecordList> showing = document->currentRecordList();
  std::vector<std::wstring> found;
  m_SearchController->RedoLocalSearch(database.get(), showing.get(), found);
  if (!found.empty()) words = std::move(found);
}

RemoteSearchConfirmation OZSearchControllerVendor::ConfirmRemoteSearch(
    std::int64_t found, std::int64_t recordsInGroup) {
  // The range is capped at 25 records: 300 found gives 1 to 25, 7 found gives 1 to 7, and none
  // found gives 0 to 0, which cannot be mistaken for record 1.
  RemoteSearchConfirmation out;
  out.first = std::min<std::int64_t>(found, 1);
  out.last = std::min<std::int64_t>(found, 25);
  out.clearGroup = recordsInGroup == 0;
  return out;
}

bool OZSearchControllerVendor::searchRemote(const Common::SearchSpec& spec) {
  pf::Ref<LibraryDocument> document = m_pDoc.lock();
  bool searched = false;
  if (document && m_SearchController) {
    // The progress object is reference counted: this method's reference is held across the search
    // and given back by Release right after it.
    CSearchProgress* progress = CSearchProgress::CreateInstance();
    // No confirm function of the panel's own: the window asks which records to retrieve
    // and whether to empty the group, so retrieved records are never dropped unasked.
    searched = m_SearchController->SearchRemote(spec, nullptr, progress);
    progress->Release();
  }
  // The bar is refreshed whether or not the search ran, so it does not keep showing an earlier
  // state. Without a document there is no list, and so no bar to refresh.
  LibraryRecordList* list = document ? document->libraryRecordList() : nullptr;
  if (LibraryListToolbarController* bar = list ? list->libraryListToolbarController() : nullptr)
    bar->refreshToolbar();
  return searched;
}

// The mode is read for each search, so a switch between online and library groups takes effect
// with the next one.
bool OZSearchControllerVendor::search(const Common::SearchSpec& spec) {
  return getSearchOptionsMode() == Controller::kOnlineOptions ? searchRemote(spec)
                                                              : searchLocal(spec);
}

// Without a controller the block is dropped and not run, so callers must not count on it for
// cleanup.
void OZSearchControllerVendor::saveSearchCriteria(std::function<void()> block) {
  if (m_SearchController) m_SearchController->SaveSearchCriteria(std::move(block));
}

void OZSearchControllerVendor::loadSearchCriteria(std::function<void()> block) {
  if (m_SearchController) m_SearchController->LoadSearchCriteria(std::move(block));
}
