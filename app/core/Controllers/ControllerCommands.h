#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "app/core/Controllers/DialogIds.h"
#include "app/core/Controllers/MenuIds.h"

namespace Controller {

// Who carries a command out once it is enabled.
enum class Performer : std::uint8_t {
  kLibraryController,  // CLibraryController::Menu
  kSubController,      // a sub-controller of the library controller, through the same Menu
  kGroupController,    // the library window's group controller
  kDocument,           // the library document's own action; the controllers validate it
  kRecordList,         // the active reference list or reference window, by the responder chain
  kApplication,        // the application controller
  kStyleMenus,         // the output styles' menus (OZApplicationParts::styleMenusTarget)
  kNotBuilt,           // nothing carries it out yet: claimed, and always disabled
};

// The menu of the main menu bar that shows a command.
enum class MainMenuPlace : std::uint8_t {
  kNone,
  kFile,
  kEdit,
  kReferences,
  kGroups,
  kOutputStyles
};

// One command of the controllers, declared once: the main menu's items, the menu ids of
// actions (ConvertMenuID), the library window's forwarded actions and the menu tests are
// all made from these rows. A new command is a row here, a handler in its performer and
// a title in the string table.
struct ControllerCommand {
  std::int64_t menuId;
  const char* selector;  // the action that names the command; null: numbered items only
  const char* titleKey;  // its title in the main menu (a string-table key); null: not there
  Performer performer;
  MainMenuPlace place;
  std::int64_t dialog;  // the dialog it opens (DialogIds.h); 0 for none

  // Built: something carries it out, and the dialog it opens exists.
  bool IsBuilt() const {
    return performer != Performer::kNotBuilt && (dialog == 0 || DialogId::IsBuilt(dialog));
  }
  // The library window answers the action by passing the menu id to its controllers.
  constexpr bool IsForwardedByLibraryWindow() const {
    return selector &&
           (performer == Performer::kLibraryController || performer == Performer::kSubController ||
            performer == Performer::kGroupController || performer == Performer::kNotBuilt);
  }
};

namespace CommandRows {
using enum Performer;
using enum MainMenuPlace;
namespace M = MenuId;
namespace D = DialogId;

inline constexpr ControllerCommand kRows[] = {
    // File.
    {M::kOpenSharedLibrary, "openSharedLibrary:", "Open Shared Library...", kApplication, kFile,
     D::kSharedLibraryChooser},
    {M::kFileImport, "OnFileImport:", "Import...", kSubController, kFile, D::kImport},
    {M::kFileExport, "OnFileExport:", "Export...", kRecordList, kFile, 0},
    {M::kFileSaveCopy, "OnFileSaveCopy:", "Save a Copy...", kDocument, kFile, 0},
    {M::kShareLibraryInvite, "OnShareLibraryInvite:", "Share Library...", kLibraryController, kFile,
     D::kShareLibrary},
    {M::kActivityFeed, "OnActivityFeed:", "Activity Feed", kDocument, kFile, 0},
    {M::kCreateNewLibrary, "createNewLibrary:", "New Online Library...", kNotBuilt, kFile, 0},
    {M::kFileImportOther, nullptr, nullptr, kSubController, kNone, D::kImportOther},
    // Edit.
    {M::kDelete, "delete:", "Delete", kRecordList, kEdit, 0},
    {M::kEditChangeText, "OnEditChangeText:", "Change Text...", kSubController, kEdit,
     D::kChangeText},
    {M::kEditCopyFormatted, "OnEditCopyFormatted:", "Copy Formatted", kRecordList, kEdit, 0},
    {M::kPasteAsPlainText, "pasteAsPlainText:", "Paste as Plain Text", kRecordList, kEdit, 0},
    // References.
    {M::kNewReference, "OnReferencesNewReference:", "New Reference", kDocument, kReferences, 0},
    {M::kEditReferences, "OnReferencesEditReferences:", "Edit References", kLibraryController,
     kReferences, D::kEditReferences},
    {M::kDeleteReferences, "OnReferencesDeleteReferences:", "Move References to Trash", kRecordList,
     kReferences, 0},
    {M::kDeleteKey, "onDeleteKey:", nullptr, kRecordList, kNone, 0},
    {M::kRemoveReferences, "OnReferencesRemoveReferences:", "Remove References from Group",
     kGroupController, kReferences, 0},
    {M::kMarkAsRead, "OnReferencesMarkAsRead:", "Mark as Read", kLibraryController, kReferences, 0},
    {M::kMarkAsUnread, "OnReferencesMarkAsUnread:", "Mark as Unread", kLibraryController,
     kReferences, 0},
    {M::kRestoreTrash, "OnReferencesRestoreTrash:", "Restore to Library", kLibraryController,
     kReferences, 0},
    {M::kEmptyTrash, "OnReferencesEmptyTrash:", "Empty Trash", kGroupController, kReferences, 0},
    {M::kCopyReferences, "OnReferencesCopyReferences:", "Copy References To", kLibraryController,
     kReferences, 0},
    {M::kCopyToNewLibrary, nullptr, nullptr, kLibraryController, kNone, 0},
    {M::kCopyToChosenLibrary, nullptr, nullptr, kLibraryController, kNone, 0},
    {M::kCopyToLocalLibrary, "OnReferencesCopyReferencesLocalLibrary:", "Copy to Local Library",
     kLibraryController, kReferences, 0},
    {M::kChangeAndMoveFields, "OnReferencesChangeAndMoveFields:", "Change/Move/Copy Fields...",
     kSubController, kReferences, D::kChangeAndMoveFields},
    {M::kFindDuplicates, "OnFindDuplicates:", "Find Duplicates", kSubController, kReferences,
     D::kResolveDuplicates},
    {M::kRecordUpdate, "OnRecordUpdate:", "Find Reference Updates...", kSubController, kReferences,
     D::kRecordUpdate},
    {M::kFindFullText, "OnFindFullText:", "Find Full Text", kDocument, kReferences, 0},
    {M::kFindFullTextAuthenticate, "OnFindFullTextAuthenticate:", "Authenticate...", kDocument,
     kReferences, 0},
    {M::kLinkToPdf, "OnLinkToPDF:", "Attach PDF...", kRecordList, kReferences, 0},
    {M::kConvertPdfLinks, "OnConvertPDFLinks:", "Convert PDF Links", kRecordList, kReferences, 0},
    {M::kRenamePdfs, "OnRenamePDFs:", "Rename PDFs...", kRecordList, kReferences, 0},
    {M::kConvertFigures, "OnReferencesConvertFigures:", "Convert Figures", kRecordList, kReferences,
     0},
    {M::kFindMissingLinks, "OnFindMissingLinks:", "Find Broken Attachment Links",
     kLibraryController, kReferences, 0},
    {M::kRemoveMissingLinks, "OnRemoveMissingLinks:", "Remove Broken Attachment Links",
     kLibraryController, kReferences, 0},
    {M::kViewSourceRecord, "OnReferencesViewSourceRecord:", "Source Record", kLibraryController,
     kReferences, 0},
    {M::kViewRelatedRecords, "OnReferencesViewRelatedRecords:", "Related Records",
     kLibraryController, kReferences, 0},
    {M::kCreateCitationReport, "OnReferencesCreateCitationReport:", "Citation Report",
     kLibraryController, kReferences, 0},
    {M::kRecordSummary, "onRecordSummary:", "Reference Summary...", kSubController, kReferences,
     D::kRecordSummary},
    {M::kLibrarySummary, "onLibrarySummary:", "Library Summary...", kSubController, kReferences,
     D::kLibrarySummary},
    {M::kUnnamed51, nullptr, nullptr, kNotBuilt, kNone, 0},
    {M::kUnnamed1591, nullptr, nullptr, kNotBuilt, kNone, 0},
    {M::kUnnamed1595, nullptr, nullptr, kNotBuilt, kNone, 0},
    {M::kUnnamed1596, nullptr, nullptr, kNotBuilt, kNone, 0},
    {M::kUnnamed1630, nullptr, nullptr, kNotBuilt, kNone, 0},
    {M::kUnnamed1632, nullptr, nullptr, kNotBuilt, kNone, 0},
    {M::kSubjectBibliography, "OnToolsSubjectBibliography:", nullptr, kDocument, kNone, 0},
    // Groups.
    {M::kCreateGroup, "onGroupsCreateGroup:", "Create Group", kGroupController, kGroups, 0},
    {M::kCreateSmartGroup, "onGroupsCreateSmartGroup:", "Create Smart Group...", kGroupController,
     kGroups, 0},
    {M::kCreateFromGroups, "onGroupsCreateFromGroups:", "Create From Groups...", kGroupController,
     kGroups, 0},
    {M::kRenameGroup, "onGroupsRenameGroup:", "Rename Group", kGroupController, kGroups, 0},
    {M::kEditGroup, "onGroupsEditGroup:", "Edit Group...", kGroupController, kGroups, 0},
    {M::kDeleteGroup, "onGroupsDeleteGroup:", "Delete Group", kGroupController, kGroups, 0},
    {M::kShareGroup, "onGroupsShareGroup:", "Share Group...", kGroupController, kGroups, 0},
    {M::kShareGroupStatus, "onGroupsShareGroupStatus:", "Sharing Status...", kGroupController,
     kGroups, 0},
    {M::kAddReferencesTo, "onAddReferencesTo:", "Add References To", kGroupController, kGroups, 0},
    {M::kAddReferencesCreateGroup, "onAddReferencesCreateGroup:", "Add References to New Group",
     kGroupController, kGroups, 0},
    {M::kCreateGroupSet, "OnGroupsCreateGroupSet:", "Create Group Set", kGroupController, kGroups,
     0},
    {M::kDeleteGroupSet, "OnGroupsDeleteGroupSet:", "Delete Group Set", kGroupController, kGroups,
     0},
    {M::kRenameGroupSet, "OnGroupsRenameGroupSet:", "Rename Group Set", kGroupController, kGroups,
     0},
    {M::kGroupCitationReport, "OnGroupsCreateCitationReport:", "Group Citation Report",
     kGroupController, kGroups, 0},
    {M::kGroupVenuefit, "OnGroupsVenuefit:", "Journal Matching", kGroupController, kGroups, 0},
    {M::kAddReferencesAddToGroup, nullptr, nullptr, kGroupController, kNone, 0},
    // Output styles: the fixed items before the favourite styles.
    {M::kNewStyle, "newStyleDoc:", "New Style", kStyleMenus, kOutputStyles, 0},
    {M::kEditCurrentStyle, "recentStyleDoc:", "Edit Style", kStyleMenus, kOutputStyles, 0},
    {M::kOpenStyle, "openStyleDoc:", "Open Style...", kStyleMenus, kOutputStyles, 0},
    // Sync.
    {M::kSync, "OnSync:", nullptr, kSubController, kNone, 0},
    {M::kUnnamed1634, nullptr, nullptr, kNotBuilt, kNone, 0},
    {M::kSyncStatus, "OnSyncStatus:", nullptr, kNotBuilt, kNone, 0},
    {M::kSyncStatusRefresh, "OnSyncStatusRefresh:", nullptr, kNotBuilt, kNone, 0},
    {M::kResolveSyncConflicts, "OnResolveSyncConflicts:", nullptr, kGroupController, kNone,
     D::kResolveSyncConflicts},
    {M::kTransferToDesktop, "onTransferToDesktop:", nullptr, kGroupController, kNone, 0},
    {M::kTransferToWeb, "onTransferToWeb:", nullptr, kGroupController, kNone, 0},
};

}  // namespace CommandRows

inline constexpr std::span<const ControllerCommand> ControllerCommands() {
  return CommandRows::kRows;
}
// The row of a menu id, or of an action's selector text; null when there is none.
const ControllerCommand* FindCommand(std::int64_t menuId);
const ControllerCommand* FindCommand(std::string_view selector);

}  // namespace Controller
