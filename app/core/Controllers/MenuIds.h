#pragma once

#include <cstdint>

// The menu ids of the controllers' commands. The values are fixed: the controllers, the
// windows, numbered menu items and the messages that run a command by id (BusMsg::
// kDoMenuItem) agree on them. Use the name, never the number. The command table
// (ControllerCommands.h) says who performs each command and which action names it.
namespace Controller::MenuId {

inline constexpr std::int64_t kNone = -1;  // an action outside the command table

// File.
inline constexpr std::int64_t kFileImport = 11;
inline constexpr std::int64_t kFileImportOther = 12;
inline constexpr std::int64_t kFileExport = 13;
inline constexpr std::int64_t kFileSaveCopy = 14;
inline constexpr std::int64_t kOpenSharedLibrary = 15;
inline constexpr std::int64_t kShareLibraryInvite = 16;
inline constexpr std::int64_t kActivityFeed = 17;
inline constexpr std::int64_t kCreateNewLibrary = 1593;

// Edit.
inline constexpr std::int64_t kDelete = 20;
inline constexpr std::int64_t kEditChangeText = 21;
inline constexpr std::int64_t kEditCopyFormatted = 22;
inline constexpr std::int64_t kPasteAsPlainText = 23;

// References.
inline constexpr std::int64_t kNewReference = 26;
inline constexpr std::int64_t kEditReferences = 27;
inline constexpr std::int64_t kDeleteReferences = 29;
inline constexpr std::int64_t kDeleteKey = 30;
inline constexpr std::int64_t kRemoveReferences = 32;
inline constexpr std::int64_t kLinkToPdf = 33;
inline constexpr std::int64_t kConvertPdfLinks = 34;
inline constexpr std::int64_t kRenamePdfs = 35;
inline constexpr std::int64_t kConvertFigures = 36;
inline constexpr std::int64_t kFindFullText = 37;
inline constexpr std::int64_t kRecordUpdate = 38;
inline constexpr std::int64_t kFindFullTextAuthenticate = 39;
inline constexpr std::int64_t kFindDuplicates = 40;
inline constexpr std::int64_t kRestoreTrash = 41;
inline constexpr std::int64_t kResolveSyncConflicts = 42;
inline constexpr std::int64_t kEmptyTrash = 43;
inline constexpr std::int64_t kCopyReferences = 44;
inline constexpr std::int64_t kCopyToNewLibrary = 45;
inline constexpr std::int64_t kCopyToLocalLibrary = 46;
inline constexpr std::int64_t kCopyToChosenLibrary = 47;
inline constexpr std::int64_t kUnnamed51 = 51;  // claimed, never enabled
inline constexpr std::int64_t kViewSourceRecord = 52;
inline constexpr std::int64_t kViewRelatedRecords = 53;
inline constexpr std::int64_t kCreateCitationReport = 54;
inline constexpr std::int64_t kMarkAsRead = 55;
inline constexpr std::int64_t kMarkAsUnread = 56;
inline constexpr std::int64_t kRecordSummary = 57;
inline constexpr std::int64_t kLibrarySummary = 58;
// The copy-references submenu names the other open libraries by these ids, in list order.
inline constexpr std::int64_t kFirstCopyTarget = 59;
inline constexpr std::int64_t kLastCopyTarget = 558;
inline constexpr std::int64_t kChangeAndMoveFields = 1594;
inline constexpr std::int64_t kFindMissingLinks = 1635;
inline constexpr std::int64_t kRemoveMissingLinks = 1636;
// Claimed by the library controller and never enabled.
inline constexpr std::int64_t kUnnamed1591 = 1591;
inline constexpr std::int64_t kUnnamed1595 = 1595;
inline constexpr std::int64_t kUnnamed1596 = 1596;
inline constexpr std::int64_t kUnnamed1630 = 1630;
inline constexpr std::int64_t kUnnamed1632 = 1632;

// Groups (the group controller's).
inline constexpr std::int64_t kCreateGroup = 561;
inline constexpr std::int64_t kCreateSmartGroup = 562;
inline constexpr std::int64_t kCreateFromGroups = 563;
inline constexpr std::int64_t kRenameGroup = 564;
inline constexpr std::int64_t kEditGroup = 565;
inline constexpr std::int64_t kDeleteGroup = 566;
inline constexpr std::int64_t kShareGroup = 567;
inline constexpr std::int64_t kShareGroupStatus = 568;
inline constexpr std::int64_t kAddReferencesTo = 569;
inline constexpr std::int64_t kAddReferencesCreateGroup = 570;
inline constexpr std::int64_t kCreateGroupSet = 571;
inline constexpr std::int64_t kDeleteGroupSet = 572;
inline constexpr std::int64_t kRenameGroupSet = 573;
// Items shown checked instead of disabled: Recently Added's periods.
inline constexpr std::int64_t kFirstCheckedItem = 582;
inline constexpr std::int64_t kLastCheckedItem = 585;
inline constexpr std::int64_t kGroupCitationReport = 586;
inline constexpr std::int64_t kGroupVenuefit = 587;
// The groups submenu's items during validation; each names its group by its own id.
inline constexpr std::int64_t kAddReferencesAddToGroup = 589;

// Tools.
inline constexpr std::int64_t kSubjectBibliography = 1631;

// Output styles.
inline constexpr std::int64_t kNewStyle = 1639;
inline constexpr std::int64_t kEditCurrentStyle = 1640;
inline constexpr std::int64_t kOpenStyle = 1641;
// The content managers.
inline constexpr std::int64_t kOpenStyleManager = 1790;
inline constexpr std::int64_t kOpenFilterManager = 1791;
inline constexpr std::int64_t kOpenConnectionManager = 1792;
// The editors of import filters and connection files.
inline constexpr std::int64_t kNewFilter = 1793;
inline constexpr std::int64_t kEditCurrentFilter = 1794;
inline constexpr std::int64_t kNewConnection = 1795;
inline constexpr std::int64_t kEditCurrentConnection = 1796;
// A content manager's quick search field takes the keyboard.
inline constexpr std::int64_t kGoToSearchField = 1798;
// The paper scan.
inline constexpr std::int64_t kFormatPaperMenu = 1801;
inline constexpr std::int64_t kFormatPaper = 1802;

// Sync.
inline constexpr std::int64_t kSync = 1633;
inline constexpr std::int64_t kUnnamed1634 = 1634;
inline constexpr std::int64_t kSyncStatus = 1637;
inline constexpr std::int64_t kSyncStatusRefresh = 1638;
inline constexpr std::int64_t kTransferToDesktop = 40000;
inline constexpr std::int64_t kTransferToWeb = 40001;

// The main menu's items that no controller performs: the menus themselves, and the
// commands of the application, the key window and the application-wide functions.
inline constexpr std::int64_t kApplicationMenu = 1700;
inline constexpr std::int64_t kFileMenu = 1701;
inline constexpr std::int64_t kEditMenu = 1702;
inline constexpr std::int64_t kReferencesMenu = 1703;
inline constexpr std::int64_t kGroupsMenu = 1704;
inline constexpr std::int64_t kLibraryMenu = 1705;
inline constexpr std::int64_t kToolsMenu = 1706;
inline constexpr std::int64_t kWindowMenu = 1707;
inline constexpr std::int64_t kHelpMenu = 1708;
inline constexpr std::int64_t kChangeCaseMenu = 1709;
inline constexpr std::int64_t kOutputStylesMenu = 1710;
inline constexpr std::int64_t kOpenTermLists = 1711;  // the term lists of the key library
inline constexpr std::int64_t kPreferences = 1720;
inline constexpr std::int64_t kCheckForUpdates = 1721;
inline constexpr std::int64_t kQuit = 1722;
inline constexpr std::int64_t kNewLibrary = 1725;
inline constexpr std::int64_t kOpenLibrary = 1726;
inline constexpr std::int64_t kSave = 1727;
inline constexpr std::int64_t kSaveAs = 1797;
inline constexpr std::int64_t kRevertToSaved = 1799;
inline constexpr std::int64_t kClose = 1728;
inline constexpr std::int64_t kPageSetup = 1729;
inline constexpr std::int64_t kPrint = 1730;
inline constexpr std::int64_t kRecoverLibrary = 1731;
inline constexpr std::int64_t kUndo = 1735;
inline constexpr std::int64_t kRedo = 1736;
inline constexpr std::int64_t kCut = 1737;
inline constexpr std::int64_t kCopy = 1738;
inline constexpr std::int64_t kPaste = 1739;
inline constexpr std::int64_t kSelectAll = 1740;
inline constexpr std::int64_t kFind = 1741;
inline constexpr std::int64_t kRemoveFormatting = 1742;
inline constexpr std::int64_t kSentenceCase = 1743;
inline constexpr std::int64_t kLowerCase = 1744;
inline constexpr std::int64_t kUpperCase = 1745;
inline constexpr std::int64_t kEveryWordCase = 1746;
inline constexpr std::int64_t kToggleCase = 1747;
inline constexpr std::int64_t kOpenTermList = 1750;  // the list of the field being edited
inline constexpr std::int64_t kDefineTermLists = 1751;
inline constexpr std::int64_t kLinkTermLists = 1752;
inline constexpr std::int64_t kConnectionStatus = 1755;
inline constexpr std::int64_t kGoToWord = 1756;
inline constexpr std::int64_t kFormatBibliography = 1757;
inline constexpr std::int64_t kImportEmbeddedLibrary = 1758;
inline constexpr std::int64_t kWordAddinPreferences = 1759;
inline constexpr std::int64_t kZoom = 1760;
inline constexpr std::int64_t kEnterFullScreen = 1761;
inline constexpr std::int64_t kHelp = 1765;
inline constexpr std::int64_t kGettingStarted = 1766;
inline constexpr std::int64_t kGuidedTour = 1767;
inline constexpr std::int64_t kQuickReferenceCard = 1768;
inline constexpr std::int64_t kSupport = 1769;
inline constexpr std::int64_t kKnowledgeBase = 1770;
inline constexpr std::int64_t kUserForums = 1771;
inline constexpr std::int64_t kTraining = 1772;
inline constexpr std::int64_t kStyleFinder = 1773;
inline constexpr std::int64_t kRefloomOnline = 1774;
inline constexpr std::int64_t kPagrion = 1775;
inline constexpr std::int64_t kPagrionForChrome = 1776;
inline constexpr std::int64_t kPagrionForEdge = 1777;
inline constexpr std::int64_t kPagrionForFirefox = 1778;

// The groups pane's own items: its context menus and the commands the group controller
// runs by message. The command table lists them as numbered items.
inline constexpr std::int64_t kShowAllReferences = 28;
inline constexpr std::int64_t kDeleteReferencesContext = 31;  // a group's Delete References
inline constexpr std::int64_t kPauseFindFullText = 576;
inline constexpr std::int64_t kResumeFindFullText = 577;
inline constexpr std::int64_t kCancelFindFullText = 578;
inline constexpr std::int64_t kExcludeSmartGroups = 579;  // Unfiled: without smart groups' members
inline constexpr std::int64_t kIncludeSmartGroups = 580;
inline constexpr std::int64_t kResolveConflictsContext = 581;  // the conflict group's item
inline constexpr std::int64_t kRecentlyAddedOneDay = 582;
inline constexpr std::int64_t kRecentlyAddedSevenDays = 583;
inline constexpr std::int64_t kRecentlyAddedFourteenDays = 584;
inline constexpr std::int64_t kRecentlyAddedThirtyDays = 585;
inline constexpr std::int64_t kOpenInNewTab = 588;
// The last id of the groups submenu's items (from kAddReferencesAddToGroup).
inline constexpr std::int64_t kLastAddReferencesToGroup = 1588;
// The group controller claims the ids from kCreateGroup to this one.
inline constexpr std::int64_t kLastGroupsCommand = 574;
// A section title among a dynamic menu's items.
inline constexpr std::int64_t kSectionTitle = 2;

// The dynamic-menu kinds IsMenuEnabled answers besides -1 (none), and the part of the
// submenus a window builds for them.
inline constexpr std::int64_t kNoSubmenu = -1;
inline constexpr std::int64_t kHideWhenDisabled = 3;
inline constexpr std::int64_t kDynamicMenuPart = -1000;
// The id of a separator among a dynamic menu's items.
inline constexpr std::int64_t kSeparator = 1;

}  // namespace Controller::MenuId

// The keys a view passes to its controller's KeyDown besides MenuId::kDeleteKey: the groups
// pane's outline keys. Numbers of their own, apart from the menu ids; the values are fixed.
namespace Controller::KeyCommand {

inline constexpr std::int64_t kCollapse = 1640;
inline constexpr std::int64_t kExpand = 1641;
inline constexpr std::int64_t kHotSpot = 1642;

}  // namespace Controller::KeyCommand
