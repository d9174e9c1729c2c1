#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "app/core/Controllers/DialogIds.h"
#include "app/core/Controllers/MenuIds.h"

namespace Controller {

// Who carries a command out once it is enabled.
enum class Performer : std::uint8_t {
  kLibraryController,    // CLibraryController::Menu
  kSubController,        // a sub-controller of the library controller, through the same Menu
  kGroupController,      // the library window's group controller
  kDocument,             // the library document's own action; the controllers validate it
  kRecordList,           // the active reference list or reference window, by the responder chain
  kApplication,          // the application controller
  kStyleMenus,           // the output styles' menus (OZApplicationParts::styleMenusTarget)
  kKeyWindow,            // the key window or the view with the keyboard focus, by the chain
  kApplicationObject,    // the application object or its document controller, by the chain
  kApplicationDelegate,  // the application's delegate (Getting Started, the word processor's)
  kAppFunctions,         // the application-wide commands of no window (MiscFunctionsController)
  kPreferences,          // the preferences window's factory
  kConnectionStatus,     // the connection status window (OZApplicationParts)
  kContentManagers,      // the content managers' factory (OZApplicationParts)
  kPaperScan,            // the paper scan's menu target (OZApplicationParts::paperScanTarget)
  kFilterDocuments,      // the import filters' editors (OZApplicationParts)
  kConnectionDocuments,  // the connection files' editors (OZApplicationParts)
  kSubmenu,              // an item that opens a menu and carries nothing out
  kNotBuilt,             // nothing carries it out yet: claimed, and always disabled
};

// A menu of the main menu bar: where a command's item sits, or the menu an item opens.
enum class MainMenuPlace : std::uint8_t {
  kNone,
  kMenuBar,  // the bar itself: its items open the menus below
  kApplicationMenu,
  kFile,
  kEdit,
  kChangeCase,  // in Edit
  kReferences,
  kGroups,
  kLibrary,
  kTermLists,  // in Library: the key library's term lists, listed when the menu is validated
  kTools,
  kOutputStyles,  // in Tools; the favourite styles follow its commands
  kFormatPaper,   // in Tools; the papers formatted last follow its command
  kWindow,
  kHelp,
};

// How a main-menu item shows, beyond its title and action.
namespace MenuLook {
inline constexpr std::uint8_t kSeparatorBefore = 1;  // a separator above the item
inline constexpr std::uint8_t kLiteralTitle = 2;     // the title as written, never localized
inline constexpr std::uint8_t kControlKey = 4;       // its key with Control as well as Command
}  // namespace MenuLook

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
  std::int64_t dialog;                           // the dialog it opens (DialogIds.h); 0 for none
  const char16_t* key = u"";                     // its key equivalent in the main menu
  std::uint8_t look = 0;                         // MenuLook flags
  MainMenuPlace submenu = MainMenuPlace::kNone;  // the menu the item opens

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

// The actions of the Library menu's term-list items; TermListFieldHelper fills and answers
// them.
inline constexpr char kTermListsUpdateAction[] = "OnTermsSubmenuUpdate:";
inline constexpr char kTermListSubmenuAction[] = "OnToolsTermslistsSubmenuAction:";

namespace CommandRows {
using enum Performer;
using enum MainMenuPlace;
namespace M = MenuId;
namespace D = DialogId;
inline constexpr std::uint8_t kSep = MenuLook::kSeparatorBefore;
inline constexpr std::uint8_t kLiteral = MenuLook::kLiteralTitle;

// The rows of each menu are in the menu's order.
inline constexpr ControllerCommand kRows[] = {
    // The menu bar.
    {M::kApplicationMenu, nullptr, "Refloom", kSubmenu, kMenuBar, 0, u"", kLiteral,
     kApplicationMenu},
    {M::kFileMenu, nullptr, "File", kSubmenu, kMenuBar, 0, u"", 0, kFile},
    {M::kEditMenu, nullptr, "Edit", kSubmenu, kMenuBar, 0, u"", 0, kEdit},
    {M::kReferencesMenu, nullptr, "References", kSubmenu, kMenuBar, 0, u"", 0, kReferences},
    {M::kGroupsMenu, nullptr, "Groups", kSubmenu, kMenuBar, 0, u"", 0, kGroups},
    // Tests and windows find the Library menu by this title.
    {M::kLibraryMenu, nullptr, "Library", kSubmenu, kMenuBar, 0, u"", kLiteral, kLibrary},
    {M::kToolsMenu, nullptr, "Tools", kSubmenu, kMenuBar, 0, u"", 0, kTools},
    {M::kWindowMenu, nullptr, "Window", kSubmenu, kMenuBar, 0, u"", 0, kWindow},
    {M::kHelpMenu, nullptr, "Help", kSubmenu, kMenuBar, 0, u"", 0, kHelp},
    // The application menu.
    {M::kPreferences, "showPreferences:", "Preferences...", kPreferences, kApplicationMenu, 0,
     u","},
    {M::kCheckForUpdates, "doRefloomUpdates:", "Check for Updates...", kAppFunctions,
     kApplicationMenu, 0},
    {M::kQuit, "terminate:", "Quit Refloom", kApplicationObject, kApplicationMenu, 0, u"q", kSep},
    // File: a new library (the document controller asks for its name and place), the library
    // window's file commands, then the key window's.
    {M::kNewLibrary, "newDocument:", "New...", kApplicationObject, kFile, 0, u"n"},
    {M::kOpenLibrary, "openDocument:", "Open...", kApplicationObject, kFile, 0, u"o"},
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
    {M::kSave, "save:", "Save", kKeyWindow, kFile, 0, u"s"},
    {M::kSaveAs, "saveDocumentAs:", "Save As...", kKeyWindow, kFile, 0, u"S"},
    {M::kRevertToSaved, "revertDocumentToSaved:", "Revert to Saved", kKeyWindow, kFile, 0},
    // A library window retitles this item and puts its close-tab item before it.
    {M::kClose, "performClose:", "Close", kKeyWindow, kFile, 0, u"w"},
    // Printing goes to the key window: the library prints its list, a reference window its
    // reference (which also sets up its page).
    {M::kPageSetup, "runPageLayout:", "Page Setup...", kKeyWindow, kFile, 0, u"P", kSep},
    {M::kPrint, "print:", "Print...", kKeyWindow, kFile, 0, u"p"},
    {M::kRecoverLibrary, "doRecoverLibrary:", "Recover Library...", kAppFunctions, kFile, 0, u"",
     kSep},
    // Edit: Undo and Redo name the step the key window replays; the clipboard commands go to
    // the focused view (a text, the reference list, a field); Find takes the keyboard to the
    // front window's search.
    {M::kUndo, "undo:", "Undo", kKeyWindow, kEdit, 0, u"z"},
    {M::kRedo, "redo:", "Redo", kKeyWindow, kEdit, 0, u"Z"},
    {M::kCut, "cut:", "Cut", kKeyWindow, kEdit, 0, u"x", kSep},
    {M::kCopy, "copy:", "Copy", kKeyWindow, kEdit, 0, u"c"},
    {M::kPaste, "paste:", "Paste", kKeyWindow, kEdit, 0, u"v"},
    {M::kSelectAll, "selectAll:", "Select All", kKeyWindow, kEdit, 0, u"a"},
    {M::kFind, "OnNavigateSearch:", "Find", kKeyWindow, kEdit, 0, u"f"},
    {M::kGoToSearchField, "gotToSearchField:", "Quick Search", kKeyWindow, kEdit, 0, u"F"},
    {M::kDelete, "delete:", "Delete", kRecordList, kEdit, 0, u"", kSep},
    {M::kEditChangeText, "OnEditChangeText:", "Change Text...", kSubController, kEdit,
     D::kChangeText},
    {M::kEditCopyFormatted, "OnEditCopyFormatted:", "Copy Formatted", kRecordList, kEdit, 0},
    {M::kPasteAsPlainText, "pasteAsPlainText:", "Paste as Plain Text", kRecordList, kEdit, 0},
    {M::kRemoveFormatting, "doRemoveFormating:", "Remove Formatting", kAppFunctions, kEdit, 0, u"",
     kSep},
    {M::kChangeCaseMenu, nullptr, "Change Case", kSubmenu, kEdit, 0, u"", 0, kChangeCase},
    // Change Case: the items go by their exact titles. Control-Command-C moves from one to the
    // next as they are used, starting at sentence case.
    {M::kSentenceCase, "doSentenceCase:", "Sentence case.", kAppFunctions, kChangeCase, 0, u"c",
     kLiteral | MenuLook::kControlKey},
    {M::kLowerCase, "doLowerCase:", "lowercase", kAppFunctions, kChangeCase, 0, u"", kLiteral},
    {M::kUpperCase, "doUpperCase:", "UPPERCASE", kAppFunctions, kChangeCase, 0, u"", kLiteral},
    {M::kEveryWordCase, "doEveryWordCase:", "Capitalize Each Word", kAppFunctions, kChangeCase, 0,
     u"", kLiteral},
    {M::kToggleCase, "doToggleCase:", "tOGGLE cASE", kAppFunctions, kChangeCase, 0, u"", kLiteral},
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
    // The groups pane's context menus and the commands run by message.
    {M::kShowAllReferences, nullptr, nullptr, kGroupController, kNone, 0},
    {M::kDeleteReferencesContext, nullptr, nullptr, kGroupController, kNone, 0},
    {M::kPauseFindFullText, nullptr, nullptr, kGroupController, kNone, 0},
    {M::kResumeFindFullText, nullptr, nullptr, kGroupController, kNone, 0},
    {M::kCancelFindFullText, nullptr, nullptr, kGroupController, kNone, 0},
    {M::kExcludeSmartGroups, nullptr, nullptr, kGroupController, kNone, 0},
    {M::kIncludeSmartGroups, nullptr, nullptr, kGroupController, kNone, 0},
    {M::kResolveConflictsContext, nullptr, nullptr, kNotBuilt, kNone, 0},
    {M::kRecentlyAddedOneDay, nullptr, nullptr, kGroupController, kNone, 0},
    {M::kRecentlyAddedSevenDays, nullptr, nullptr, kGroupController, kNone, 0},
    {M::kRecentlyAddedFourteenDays, nullptr, nullptr, kGroupController, kNone, 0},
    {M::kRecentlyAddedThirtyDays, nullptr, nullptr, kGroupController, kNone, 0},
    {M::kOpenInNewTab, nullptr, nullptr, kGroupController, kNone, 0},
    // Library: the key window's term lists (the lists' windows are a subsystem of their own)
    // and the subject bibliography.
    {M::kOpenTermLists, kTermListsUpdateAction, "Open Term Lists", kKeyWindow, kLibrary, 0, u"", 0,
     kTermLists},
    {M::kOpenTermList, kTermListSubmenuAction, "Open Term List", kKeyWindow, kLibrary, 0},
    {M::kDefineTermLists, "OnToolsDefineTermlists:", "Define Term Lists...", kKeyWindow, kLibrary,
     0},
    {M::kLinkTermLists, "OnToolsLinkTermLists:", "Link Term Lists...", kKeyWindow, kLibrary, 0},
    {M::kSubjectBibliography, "OnToolsSubjectBibliography:", "Subject Bibliography...", kDocument,
     kLibrary, 0},
    // Tools: the style commands, then the connection status and the word processor's
    // commands.
    {M::kOutputStylesMenu, nullptr, "Output Styles", kSubmenu, kTools, 0, u"", 0, kOutputStyles},
    {M::kNewStyle, "newStyleDoc:", "New Style", kStyleMenus, kOutputStyles, 0},
    {M::kEditCurrentStyle, "recentStyleDoc:", "Edit Style", kStyleMenus, kOutputStyles, 0},
    {M::kOpenStyle, "openStyleDoc:", "Open Style...", kStyleMenus, kOutputStyles, 0},
    {M::kOpenStyleManager, "showStyleManager:", "Open Style Manager", kContentManagers,
     kOutputStyles, 0},
    {M::kOpenFilterManager, "showFilterManager:", "Open Filter Manager", kContentManagers, kTools,
     0},
    {M::kNewFilter, "newFilterDoc:", "New Filter", kFilterDocuments, kTools, 0},
    {M::kEditCurrentFilter, "recentFilterDoc:", "Edit Filter", kFilterDocuments, kTools, 0},
    {M::kOpenConnectionManager, "showConnectionManager:", "Open Connection Manager",
     kContentManagers, kTools, 0, u"", kSep},
    {M::kNewConnection, "newConnectionDoc:", "New Connection", kConnectionDocuments, kTools, 0},
    {M::kEditCurrentConnection, "recentConnectionDoc:", "Edit Connection", kConnectionDocuments,
     kTools, 0},
    {M::kFormatPaperMenu, nullptr, "Format Paper", kSubmenu, kTools, 0, u"", kSep, kFormatPaper},
    {M::kFormatPaper, "openScanDocumentFile:", "Format Paper...", kPaperScan, kFormatPaper, 0},
    {M::kConnectionStatus, "OnShowConnectionStatus:", "Connection Status", kConnectionStatus,
     kTools, 0, u"", kSep},
    {M::kGoToWord, "OnPNWSReturnToWord:", "Go to Word", kApplicationDelegate, kTools, 0, u"", kSep},
    {M::kFormatBibliography, "OnPNWSFormat:", "Format Bibliography", kApplicationDelegate, kTools,
     0},
    {M::kImportEmbeddedLibrary, "OnPNWSImport:", "Import Embedded Library", kApplicationDelegate,
     kTools, 0},
    {M::kWordAddinPreferences, "OnPNWSPreferences:", "Word Add-in Preferences",
     kApplicationDelegate, kTools, 0},
    // Window: the front window zooms or fills the screen.
    {M::kZoom, "performZoom:", "Zoom", kKeyWindow, kWindow, 0},
    {M::kEnterFullScreen, "toggleFullScreen:", "Enter Full Screen", kKeyWindow, kWindow, 0},
    // Help.
    {M::kHelp, "doGlobalContextHelp:", "Refloom Help", kAppFunctions, kHelp, 0, u"?"},
    {M::kGettingStarted, "ShowGettingStarted:", "Getting Started", kApplicationDelegate, kHelp, 0},
    {M::kGuidedTour, "doGetGettingStartedGuide:", "Guided Tour (PDF)", kAppFunctions, kHelp, 0},
    {M::kQuickReferenceCard, "doGetQuickReferenceCard:", "Quick Reference Card (PDF)",
     kAppFunctions, kHelp, 0},
    {M::kSupport, "doWebSuppport:", "Refloom Support", kAppFunctions, kHelp, 0, u"", kSep},
    {M::kKnowledgeBase, "doGoToRefloomOnlineKnowledgeBase:", "Knowledge Base", kAppFunctions, kHelp,
     0},
    {M::kUserForums, "doGoToRefloomUserForums:", "User Forums", kAppFunctions, kHelp, 0},
    {M::kTraining, "doGoToRefloomTraining:", "Training", kAppFunctions, kHelp, 0},
    {M::kStyleFinder, "doWebStylesFinder:", "Output Styles", kAppFunctions, kHelp, 0},
    {M::kRefloomOnline, "doGoToRefloomWeb:", "Refloom Online", kAppFunctions, kHelp, 0},
    {M::kPagrion, "doInstallRefloomClick:", "Pagrion", kAppFunctions, kHelp, 0, u"", kSep},
    {M::kPagrionForChrome, "doInstallPagrionExtensionForChrome:", "Install Pagrion in Chrome",
     kAppFunctions, kHelp, 0},
    {M::kPagrionForEdge, "doInstallPagrionExtensionForEdge:", "Install Pagrion in Edge",
     kAppFunctions, kHelp, 0},
    {M::kPagrionForFirefox, "doInstallPagrionExtensionForFirefox:", "Install Pagrion in Firefox",
     kAppFunctions, kHelp, 0},
    // Sync.
    {M::kSync, "OnSync:", nullptr, kSubController, kNone, 0},
    {M::kUnnamed1634, nullptr, nullptr, kNotBuilt, kNone, 0},
    {M::kSyncStatus, "OnSyncStatus:", nullptr, kSubController, kNone, 0},
    {M::kSyncStatusRefresh, "OnSyncStatusRefresh:", nullptr, kSubController, kNone, 0},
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
