// Groups shown in the library window: the group controller's display, rename and delete
// reports reach the active tab and the inactive ones.
#include "HVServices/IRecordList.h"
#include "app/core/Controllers/BusMessages.h"
#include "app/core/Controllers/CGeneralController.h"
#include "app/core/Controllers/SharedGroupParams.h"
#include "app/library/GroupWindowParams.h"
#include "app/library/Window/Document/LibraryDocument.h"
#include "app/library/Window/Document/LibraryTabsController.h"
#include "app/library/Window/Document/OZLibraryWindowController.h"
#include "app/library/Window/List/LibraryRecordList.h"
#include "app/library/Window/List/OZSearchControllerVendor.h"
#include "app/library/Window/List/SearchTableController.h"
#include "app/library/controllers/LibraryMessages.h"
#include "pf/ui/Window.h"

namespace {

// The records of a present in b; null when either is missing or the copy fails.
Ovalith::CBasePtr<HVServices::IRecordList> groupIntersection(HVServices::IRecordList* a,
                                                             HVServices::IRecordList* b) {
  Ovalith::CBasePtr<HVServices::IRecordList> result;
  // Intersect changes the list it is called on, so it works on a copy and both inputs stay as they
  // were. With a = {1, 2, 3} and b = {2, 3, 4} the result is {2, 3}. No common records gives an
  // empty list, not null, and callers depend on that difference.
  if (!a || !b || a->Copy(result.Out()) != 0 || !result) return nullptr;
  if (result->Intersect(b) != 0) return nullptr;
  return result;
}

}  // namespace

void LibraryDocument::OnDisplayGroup(const DisplayGroupParams& params) {
  LibraryRecordList* list = libraryRecordList();
  if (!list) return;
  // Set before the early work on records, so the tab carries the new group's ID by the time the
  // list is redisplayed.
  list->tabInfo().strID = params.groupID;

  Ovalith::CBasePtr<HVServices::IRecordList> records = params.records;
  Ovalith::CBasePtr<HVServices::IRecordList> selection;
  if (params.selectionMode == DisplayGroupParams::kWithinShown) {
    // The list on screen has to be read here, before the display call below replaces it. If it
    // shows {1, 2, 3} and the group holds {2, 3, 4}, the tab ends up with {2, 3}.
    Ovalith::CBasePtr<HVServices::IRecordList> shown = currentRecordList();
    // Without records of its own the list shown now stays, less what left the library.
    records = records ? groupIntersection(records.get(), shown.get())
                      : groupIntersection(shown.get(), GetRecordList().get());
  } else if (params.selectionMode == DisplayGroupParams::kKeepSelection && !params.selection) {
    // Taken before the redisplay for the same reason. A selection supplied in params wins over the
    // current one.
    selection = GetSelectedRecordList();
  }
  // Null means the whole library: either the group brought no records or the intersection above
  // failed. An empty list is not null and is shown as empty.
  if (!records) records = GetRecordList();
  // Only references the group shows can be selected.
  if (params.selection) selection = groupIntersection(params.selection.get(), records.get());

  if (m_tabs) m_tabs->setCurrentTabTitle(&params.title);
  list->sortAndDisplayRecordList_recordSelection_selectedRecordList(
      records.get(), params.selectionMode, selection.get());
  scrollToFirstSelectedRecord();
  // A spell check walking through the list ends with the list it walked.
  list->resetSpellCheckRecordListMode();
  // The tab's search follows the group: an online group's panel searches its connection.
  if (CSearchController* search = list->tabSearchController()) {
    pf::Window* window = windowForSheet();
    auto* controller =
        window ? dynamic_cast<OZLibraryWindowController*>(window->windowController()) : nullptr;
    SearchTableController* table = controller ? controller->searchTable() : nullptr;
    OZSearchControllerVendor* vendor = table ? table->searchControllerVendor() : nullptr;
    // The window's search table may be showing this tab's controller; then the table gets the
    // report. Otherwise, also when there is no window or table, the controller is told directly.
    // Only one of the two calls is made here.
    if (vendor && vendor->searchController() == search)
      table->onGroupDisplayed(params.groupID, params.title, params.repeatSearch);
    else
      (void)search->OnGroupDisplayed(params.groupID, params.title, params.repeatSearch);
  }
}

void LibraryDocument::OnDisplaySyncPanel(const DisplayGroupParams& params) {
  LibraryRecordList* list = libraryRecordList();
  if (!list) return;
  list->tabInfo().strID = params.groupID;
  if (m_tabs) m_tabs->setCurrentTabTitle(&params.title);
  // Shows a panel in place of a group's records, so no record list or selection is worked out. A
  // title that cannot be converted becomes an empty one.
  list->setDisplayMode_panelTitle(params.displayMode,
                                  pf::String::fromWide(params.title).value_or(pf::String()));
}

void LibraryDocument::OnDisplaySharedGroups(const DisplaySharedGroupsParams& params) {
  OnDisplayGroup(params);
  // The group display comes first and returns nothing, so the list is fetched and tested again
  // here: without an active list both steps do nothing.
  if (LibraryRecordList* list = libraryRecordList()) list->displaySharedGroups(params);
}

void LibraryDocument::onGroupRenamed(const GroupRenamedParams& params) {
  if (m_tabs) m_tabs->updateRenamedTabs(params);
}

void LibraryDocument::onGroupDeleted(const GroupDeletedParams& params) {
  if (m_tabs) m_tabs->updateInactiveTabs(params);
}

void LibraryDocument::onGroupRefreshInactiveTabs(const HVServices::ParameterVector* params) {
  if (!m_tabs || !params || params->empty() || (*params)[0] == 0) return;
  using Refresh = bool (*)(const std::string&, std::wstring&);
  // The first word of the message is a function's address carried as an integer. The sender must
  // pack a function with exactly the Refresh signature, since the cast cannot check it; an empty
  // message or a zero word was turned away above.
  m_tabs->refreshInactiveTabs(reinterpret_cast<Refresh>(static_cast<std::intptr_t>((*params)[0])));
}

std::int64_t LibraryDocument::refreshGroupSet(std::int64_t part) {
  Controller::CGeneralController* groups = getGroupController();
  if (!groups) return 0;
  HVServices::ParameterVector v = Controller::RefreshGroupListMsg{part}.Pack();
  return groups->AcceptMessage(Controller::RefreshGroupListMsg::kCode, &v);
}

bool LibraryDocument::getSubpartForGroup_inPart_subpart(const std::wstring& name, std::int64_t part,
                                                        std::int64_t& subPart) {
  // Stays -2 when nothing matches, so callers must go by the returned bool.
  subPart = -2;
  Controller::CGeneralController* groups = getGroupController();
  if (!groups) return false;
  const std::int64_t rows = groups->AcceptMessage(Controller::WindowMsg::kGroupRowCount, nullptr);
  for (std::int64_t row = 0; row < rows; ++row) {
    // A leading 1 asks for row to part: {1, row} goes in, and on a 0 answer the part and subpart
    // are read from v[2] and v[3]. The size test guards those reads, as the vector starts with
    // only two words.
    HVServices::ParameterVector v{1, row};
    if (groups->AcceptMessage(Controller::WindowMsg::kPartConversion, &v) != 0 || v.size() < 4 ||
        v[2] != part)
      continue;
    std::wstring label;
    // Names are compared exactly and the first match ends the walk, so of two groups with the same
    // name in one part the upper row is found.
    if (groups->GetLabel(v[2], v[3], label) && label == name) {
      subPart = v[3];
      return true;
    }
  }
  return false;
}

std::int64_t LibraryDocument::getGroupRow_inPart(const std::wstring& name, std::int64_t part) {
  std::int64_t subPart = -2;
  Controller::CGeneralController* groups = getGroupController();
  if (!groups || !getSubpartForGroup_inPart_subpart(name, part, subPart)) return -1;
  // A leading 0 asks the reverse, part and subpart to row. Here the answer itself is the row, not
  // a status as in the search above; hence -1 for not found, since 0 can be a row.
  HVServices::ParameterVector v{0, part, subPart};
  return groups->AcceptMessage(Controller::WindowMsg::kPartConversion, &v);
}

std::int64_t LibraryDocument::refreshGroup_inPart(const std::wstring& name, std::int64_t part) {
  std::int64_t subPart = -2;
  Controller::CGeneralController* groups = getGroupController();
  if (!groups || !getSubpartForGroup_inPart_subpart(name, part, subPart)) return 0;
  // The word order differs from the conversion message: the part comes first and the subpart
  // fourth. Returns 0 without sending anything when the name is not found.
  HVServices::ParameterVector v{part, 0, 1, subPart, Controller::Wire::Word(libraryController())};
  return groups->AcceptMessage(Controller::BusMsg::kRefreshParts, &v);
}

void LibraryDocument::doConnectionFavoritesChanged(const pf::Notification&) {
  // The online-search group set lists the favourite connections.
  (void)refreshGroupSet(Controller::GroupSetPart::kOnlineSearch);
}
