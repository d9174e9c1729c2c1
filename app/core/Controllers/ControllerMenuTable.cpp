#include "app/core/Controllers/ControllerMenuTable.h"

#include <utility>
#include <vector>

#include "pf/Selector.h"

namespace {

struct MenuEntry {
  std::int64_t menuId;
  const char* action;
};

// Menu actions and the menu ids they stand for, by menu id.
constexpr MenuEntry kMenus[] = {
    {11, "OnFileImport:"},
    {13, "OnFileExport:"},
    {14, "OnFileSaveCopy:"},
    {15, "openSharedLibrary:"},
    {16, "OnShareLibraryInvite:"},
    {17, "OnActivityFeed:"},
    {20, "delete:"},
    {21, "OnEditChangeText:"},
    {22, "OnEditCopyFormatted:"},
    {23, "pasteAsPlainText:"},
    {26, "OnReferencesNewReference:"},
    {27, "OnReferencesEditReferences:"},
    {29, "OnReferencesDeleteReferences:"},
    {30, "onDeleteKey:"},
    {32, "OnReferencesRemoveReferences:"},
    {33, "OnLinkToPDF:"},
    {34, "OnConvertPDFLinks:"},
    {35, "OnRenamePDFs:"},
    {36, "OnReferencesConvertFigures:"},
    {37, "OnFindFullText:"},
    {38, "OnRecordUpdate:"},
    {39, "OnFindFullTextAuthenticate:"},
    {40, "OnFindDuplicates:"},
    {41, "OnReferencesRestoreTrash:"},
    {42, "OnResolveSyncConflicts:"},
    {43, "OnReferencesEmptyTrash:"},
    {44, "OnReferencesCopyReferences:"},
    {46, "OnReferencesCopyReferencesLocalLibrary:"},
    {52, "OnReferencesViewSourceRecord:"},
    {53, "OnReferencesViewRelatedRecords:"},
    {54, "OnReferencesCreateCitationReport:"},
    {55, "OnReferencesMarkAsRead:"},
    {56, "OnReferencesMarkAsUnread:"},
    {57, "onRecordSummary:"},
    {58, "onLibrarySummary:"},
    {561, "onGroupsCreateGroup:"},
    {562, "onGroupsCreateSmartGroup:"},
    {563, "onGroupsCreateFromGroups:"},
    {564, "onGroupsRenameGroup:"},
    {565, "onGroupsEditGroup:"},
    {566, "onGroupsDeleteGroup:"},
    {567, "onGroupsShareGroup:"},
    {568, "onGroupsShareGroupStatus:"},
    {569, "onAddReferencesTo:"},
    {570, "onAddReferencesCreateGroup:"},
    {571, "OnGroupsCreateGroupSet:"},
    {572, "OnGroupsDeleteGroupSet:"},
    {573, "OnGroupsRenameGroupSet:"},
    {586, "OnGroupsCreateCitationReport:"},
    {587, "OnGroupsVenuefit:"},
    {589, "onAddReferencesAddToGroup:"},
    {1593, "createNewLibrary:"},
    {1594, "OnReferencesChangeAndMoveFields:"},
    {1631, "OnToolsSubjectBibliography:"},
    {1633, "OnSync:"},
    {1635, "OnFindMissingLinks:"},
    {1636, "OnRemoveMissingLinks:"},
    {1637, "OnSyncStatus:"},
    {1638, "OnSyncStatusRefresh:"},
    {40000, "onTransferToDesktop:"},
    {40001, "onTransferToWeb:"},
};

}  // namespace

std::int64_t GCU_ConvertMenuID(std::uint64_t action) {
  static const std::vector<std::pair<std::uint64_t, std::int64_t>> handles = [] {
    std::vector<std::pair<std::uint64_t, std::int64_t>> v;
    for (const MenuEntry& e : kMenus)
      v.emplace_back(MenuActionHandle(pf::Selector(e.action)), e.menuId);
    return v;
  }();
  for (const auto& [handle, menuId] : handles) {
    if (handle == action) return menuId;
  }
  return -1;
}

std::uint64_t MenuActionHandle(const pf::Selector& action) {
  return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(action.handle()));
}
