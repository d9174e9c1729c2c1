// The reference list's side of the quick search: the field's action, the field the
// search menu chose, and the tab's search controller on the document's bus.
#include "app/core/Common/Text/LocalString.h"
#include "app/core/Controllers/TMacGeneralControllerImp.h"
#include "app/library/Window/Document/LibraryDocument.h"
#include "app/library/Window/List/LibraryListToolbarController.h"
#include "app/library/Window/List/LibraryRecordList.h"
#include "app/library/Window/List/OZSearchControllerVendor.h"
#include "app/search/CSearchController.h"
#include "foundation/Common/TextRule.h"
#include "pf/ui/Control.h"
#include "pf/ui/Menu.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/SearchField.h"

void LibraryRecordList::searchHit(pf::Object* sender) {
  // Only a sender with a text searches.
  auto* control = dynamic_cast<pf::Control*>(sender);
  if (!control) return;
  HVServices::FieldID field = 0;
  if (auto* search = dynamic_cast<pf::SearchField*>(control))
    field = searchFieldInTemplate(search->searchMenuTemplate(), m_quickSearchQuery);
  searchHit(Common::WideText(control->stringValue()), field);
}

HVServices::FieldID LibraryRecordList::searchFieldInTemplate(const pf::Menu* menuTemplate,
                                                             const pf::String& title) {
  if (!menuTemplate || title.empty()) return 0;
  for (const auto& item : menuTemplate->items()) {
    if (item->title() != title) continue;
    const pf::Value& represented = item->representedObject();
    if (represented.isNumber()) return static_cast<HVServices::FieldID>(represented.integerValue());
  }
  return 0;
}

void LibraryRecordList::listenForQuickSearch(HVServices::FieldID chosenField) {
  pf::Ref<LibraryDocument> document = m_document.lock();
  if (!document) return;
  if (!m_searchVendor) {
    m_searchVendor = pf::make<OZSearchControllerVendor>();
    m_searchVendor->setOZDoc(document.get());
  }
  CSearchController* search = m_searchVendor->searchController();
  if (!search) return;
  search->SetDisplayedGroupID(m_tabInfo.strID);
  // A search that finishes at idle marks its words when it shows its result. The list
  // takes the handler back when it goes (the vendor may outlive it in the search panel).
  search->SetResultHandler([this, chosenField](const std::vector<std::wstring>& words) {
    markQuickSearchHits(words, chosenField);
  });
  // Typing searches as it goes: that nothing matches is said in the list's count line, and
  // the list stays as it was.
  search->SetNoMatchHandler([this] {
    if (pf::Ref<LibraryListToolbarController> bar = m_listToolbar.lock())
      bar->setSubheader(Common::localized("IDS_SEARCH_CONTROLLER_MSG"));
  });
  search->StartListening();
}

CSearchController* LibraryRecordList::quickSearchController() const {
  return m_searchVendor ? m_searchVendor->searchController() : nullptr;
}

OZSearchControllerVendor* LibraryRecordList::getSearchControllerVendor() {
  if (!m_searchVendor) listenForQuickSearch();
  return m_searchVendor.get();
}

CSearchController* LibraryRecordList::tabSearchController() {
  OZSearchControllerVendor* vendor = getSearchControllerVendor();
  return vendor ? vendor->searchController() : nullptr;
}

void LibraryRecordList::stopListeningForQuickSearch() {
  CSearchController* search = quickSearchController();
  if (!search) return;
  search->CancelSearch();
  search->StopListening();
}

void LibraryRecordList::cancelQuickSearch() {
  if (CSearchController* search = quickSearchController()) search->CancelSearch();
}

void LibraryRecordList::markQuickSearchHits(const std::vector<std::wstring>& terms,
                                            HVServices::FieldID chosenField) {
  if (terms.empty()) return;
  enableSearchHighlight(false);
  enableSearchHighlight_withTerms_withFieldID(
      true, terms, chosenField != 0 ? chosenField : OZRecordListCells::kAnyFieldSearch);
  reloadData();
}

void LibraryRecordList::redisplayLibraryRecords() {
  pf::Ref<LibraryDocument> document = m_document.lock();
  if (!document || document->getGroupController()) return;
  Ovalith::CBasePtr<HVServices::IRecordList> all = document->GetRecordList();
  if (!all) return;
  Ovalith::CBasePtr<HVServices::IRecordList> selected = GetSelectedRecordList();
  displayRecordList_recordSelection_selectedRecordList(all.get(), kSelectGiven, selected.get());
}
