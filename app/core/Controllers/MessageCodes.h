#pragma once

#include <cstdint>

// The codes of the controller bus. The values are fixed: controllers, windows, dialogs and
// the group side agree on them, so a code is never renumbered or reused for another meaning.
// Use the name, never the number. A message's parameter layout is written once, beside its
// code's parameter struct (app/core/Controllers/BusMessages.h and the headers it names).
//
// Codes from Controller::kFirstBroadcastCode on are broadcast to the controllers of one
// window (BusMsg); lower codes go to the sending controller's window-side owner (WindowMsg).
// A few numbers mean one thing on the bus and another to a window: the namespace tells.
namespace Controller {

// Codes from this one on are broadcast on the bus; lower codes go to the controller's
// window-side owner.
inline constexpr std::int64_t kFirstBroadcastCode = 33769;

namespace WindowMsg {

// The group controller's own requests, called on it directly.
inline constexpr std::int64_t kFirstGroupRequest = 1424;
inline constexpr std::int64_t kLastGroupRequest = 1524;
inline constexpr std::int64_t kCommitRename = 1425;    // commit the in-place rename of a row
inline constexpr std::int64_t kFlushGroupSets = 1426;  // the engine's flush reached the pane
inline constexpr std::int64_t kRootSetState = 1427;    // 1 collapsed, 2 expanded
inline constexpr std::int64_t kRefreshGroupList = 1428;
inline constexpr std::int64_t kGroupRowCount = 1429;
inline constexpr std::int64_t kRelay = 1430;  // the window's envelope for its own requests
inline constexpr std::int64_t kFindRowByName = 1432;
inline constexpr std::int64_t kGroupRowProperty = 1433;  // a row's settings, by kind
inline constexpr std::int64_t kRefreshAllGroups = 1434;
inline constexpr std::int64_t kGroupDeletedFromSet = 1435;  // a set's member group was deleted
inline constexpr std::int64_t kSetGroupsEditable = 1436;
inline constexpr std::int64_t kDisplayCurrentGroup = 1437;
inline constexpr std::int64_t kGroupFilterChanged = 1438;
// Find Full Text's result groups: add records to (record list, group code), take records out
// of (the same) and delete (group code) the group of a code.
inline constexpr std::int64_t kAddToFindFullTextGroup = 1479;
inline constexpr std::int64_t kRemoveFromFindFullTextGroup = 1480;
inline constexpr std::int64_t kRemoveFindFullTextGroup = 1481;
// The online search set's notices to the window: open the choice of a connection, add
// records to the list that shows an online group, its search has finished.
inline constexpr std::int64_t kChooseOnlineConnection = 1475;
inline constexpr std::int64_t kAppendOnlineRecords = 1476;
inline constexpr std::int64_t kOnlineSearchEnded = 1477;
// The groups pane's codes, passed to the pane whole.
inline constexpr std::int64_t kFirstGroupsPaneCode = 1525;
inline constexpr std::int64_t kLastGroupsPaneCode = 1575;
inline constexpr std::int64_t kSelectedGroupRow = 1526;        // the pane's selected row, -1 none
inline constexpr std::int64_t kReorientSelectedRow = 1527;     // select a row (-1: none)
inline constexpr std::int64_t kRedrawPart = 1528;              // redraw one row of a set
inline constexpr std::int64_t kPartSizeChanged = 1529;         // rows of a set added or removed
inline constexpr std::int64_t kChangeActiveGroup = 1530;       // select a row by its part codes
inline constexpr std::int64_t kDisplayGroup = 1531;            // show a group's references
inline constexpr std::int64_t kSelectedReferenceCount = 1532;  // references selected in the list
inline constexpr std::int64_t kShownReferenceCount = 1533;
inline constexpr std::int64_t kLibraryReferenceCount = 1534;
inline constexpr std::int64_t kReloadGroups = 1536;     // the pane reloads with a row count
inline constexpr std::int64_t kEditGroupName = 1537;    // part, sub-part, 1 start or 0 end editing
inline constexpr std::int64_t kGroupCreated = 1538;     // a new group or set (the pane ignores it)
inline constexpr std::int64_t kConfirmDeletion = 1539;  // sheet kind, prompt: non-zero confirmed
inline constexpr std::int64_t kIsEditingGroupName = 1540;
inline constexpr std::int64_t kGetEditedGroupName = 1541;
inline constexpr std::int64_t kSmartGroupSettings = 1542;        // new flag, name, search spec
inline constexpr std::int64_t kFocusGroupRow = 1543;             // the clicked or selected row
inline constexpr std::int64_t kCreateFromGroupsSettings = 1544;  // new flag, name, query
inline constexpr std::int64_t kOpenGroupInTab =
    1545;  // address of a GroupPosition: a new tab shows it
inline constexpr std::int64_t kWindowHasTabs = 1546;  // non-zero: a new tab can be opened
// Address of a DisplayGroupParams: the window shows the sync panel.
inline constexpr std::int64_t kDisplaySyncPanel = 1547;
inline constexpr std::int64_t kGroupRenamed = 1549;
inline constexpr std::int64_t kGroupDeleted = 1550;
inline constexpr std::int64_t kRefreshInactiveTabs = 1551;
// Address of a DisplaySharedGroupsParams: the list shows the links of shared groups.
inline constexpr std::int64_t kDisplaySharedGroups = 1552;
inline constexpr std::int64_t kGetDisplayedGroup = 1553;  // the id the current tab shows
inline constexpr std::int64_t kShowActivityFeed = 1554;   // [part, sub-part] of the status row
inline constexpr std::int64_t kCreatingNewGroup = 1555;   // the next inserted row is a new group
inline constexpr std::int64_t kMoveGroupRows = 1556;
// More of the group controller's own requests.
inline constexpr std::int64_t kFirstMoreGroupRequest = 1576;
inline constexpr std::int64_t kLastMoreGroupRequest = 1626;
inline constexpr std::int64_t kPartConversion = 1577;  // row to part codes and back
inline constexpr std::int64_t kGroupNameOrder = 1578;
inline constexpr std::int64_t kHideGroupSet = 1579;
inline constexpr std::int64_t kGroupDependencyManager = 1580;
inline constexpr std::int64_t kUnfiledGroupId = 1581;
inline constexpr std::int64_t kConfirmDiscardOnline = 1582;  // 1 go on, 0 keep the results

// The library window's requests.
inline constexpr std::int64_t kGetSelectedList = 1625;
inline constexpr std::int64_t kDragSourceInfo = 1626;
inline constexpr std::int64_t kGetShowingList = 1627;
inline constexpr std::int64_t kDisplayList = 1628;
inline constexpr std::int64_t kScrollIntoView = 1629;
inline constexpr std::int64_t kConvertSubpart = 1630;
inline constexpr std::int64_t kSelectedCount = 1631;
inline constexpr std::int64_t kRequestAnotherLibrary = 1632;
inline constexpr std::int64_t kShowDialog = 1633;
inline constexpr std::int64_t kPauseFindFullText = 1634;
inline constexpr std::int64_t kIsFindFullTextPaused = 1635;
inline constexpr std::int64_t kRefreshRecords = 1636;
inline constexpr std::int64_t kSelectedRecordId = 1638;
inline constexpr std::int64_t kConfirmDialog = 1639;
inline constexpr std::int64_t kSaveModifiedRecords = 1640;
inline constexpr std::int64_t kSyncStatusComplete = 1643;
inline constexpr std::int64_t kCompressLibraryForSync = 1644;
inline constexpr std::int64_t kProgress = 1646;
inline constexpr std::int64_t kRecordsWillBeTrashed = 1647;
inline constexpr std::int64_t kAppendAttachment = 1648;
inline constexpr std::int64_t kFindFullText = 1649;
inline constexpr std::int64_t kDisplayName = 1650;
inline constexpr std::int64_t kClickWillChangeGroup = 1653;
inline constexpr std::int64_t kSyncComplete = 1654;
inline constexpr std::int64_t kSyncStatusRefresh = 1655;
inline constexpr std::int64_t kGetTempDatabase = 1658;
inline constexpr std::int64_t kCanPasteClipboard = 1659;
inline constexpr std::int64_t kPasteClipboard = 1660;
inline constexpr std::int64_t kDisplayedGroupId = 1661;
inline constexpr std::int64_t kRemotePassword = 1977;
inline constexpr std::int64_t kConfirmRemote = 1978;

// The application's requests.
inline constexpr std::int64_t kOpenLibrary = 1725;

// The sync controller's requests: the window lets go of the PDF viewers that show a
// reference while sync replaces its files (non-zero when any did), and reloads them after.
// The parameter is the reference's record id.
inline constexpr std::int64_t kUnloadPdfViewers = 1651;
inline constexpr std::int64_t kReloadPdfViewers = 1652;

}  // namespace WindowMsg

namespace BusMsg {

// Clicks in the groups pane.
inline constexpr std::int64_t kPendingClick = 33769;
inline constexpr std::int64_t kClickHappened = 33770;
inline constexpr std::int64_t kClickWillChangeGroup = 33780;

// The library window's life and settings.
inline constexpr std::int64_t kShouldCloseLibrary = 33771;
inline constexpr std::int64_t kLibraryOpened = 33774;
inline constexpr std::int64_t kControllerTimer = 33775;
inline constexpr std::int64_t kLibraryClosing = 33776;
inline constexpr std::int64_t kPrefsChanged = 33777;
inline constexpr std::int64_t kPdfAutoImport = 33778;
inline constexpr std::int64_t kDisplaySyncError = 33779;

// References that came and went.
inline constexpr std::int64_t kRecordsTrashed = 33772;
inline constexpr std::int64_t kRecordsAdded = 33773;

// Menu commands by message.
inline constexpr std::int64_t kDoMenuItem = 33781;
inline constexpr std::int64_t kIsMenuEnabled = 33782;

// The group controller.
inline constexpr std::int64_t kRecordsAddedToUserGroup = 33992;
inline constexpr std::int64_t kAddToGroupById = 33994;
inline constexpr std::int64_t kGroupLabel = 34005;
inline constexpr std::int64_t kPostToAutoGroups = 34008;
inline constexpr std::int64_t kDisplayedGroup = 33968;
inline constexpr std::int64_t kRefreshParts = 33969;
inline constexpr std::int64_t kPostGroup = 33972;
inline constexpr std::int64_t kPostAutoGroup = 33973;
inline constexpr std::int64_t kPostSmartGroup = 33974;
inline constexpr std::int64_t kPostAutoGroupIconRule = 33975;
inline constexpr std::int64_t kDeleteAutoGroup = 33976;
inline constexpr std::int64_t kGroupPanelSortOrder = 33977;
inline constexpr std::int64_t kSyncStatusOfGroups = 33978;
inline constexpr std::int64_t kGroupSetName = 33979;
inline constexpr std::int64_t kGroupSetMembers = 33980;
inline constexpr std::int64_t kRenameGroupSet = 33981;
inline constexpr std::int64_t kAddGroupSetMember = 33982;
inline constexpr std::int64_t kRemoveGroupSetMember = 33983;
inline constexpr std::int64_t kClearGroupSet = 33984;
inline constexpr std::int64_t kGroupSetRecords = 33985;
inline constexpr std::int64_t kCreateGroupSet = 33986;
inline constexpr std::int64_t kRemoveGroupSet = 33987;
inline constexpr std::int64_t kGroupSetCount = 33988;
inline constexpr std::int64_t kGroupSetIdExists = 33989;
inline constexpr std::int64_t kGroupSetQuickList = 33990;
inline constexpr std::int64_t kIsReadOnlyActive = 33991;
inline constexpr std::int64_t kGroupRecords = 33993;
inline constexpr std::int64_t kGroupClick = 33995;
inline constexpr std::int64_t kClickPart = 33999;
inline constexpr std::int64_t kSelectGroupById = 34001;
inline constexpr std::int64_t kIsGroupId = 34002;
inline constexpr std::int64_t kGetGlobalGroupId = 34003;
inline constexpr std::int64_t kGetLocalGroupId = 34004;
inline constexpr std::int64_t kGroupPartCodes = 34006;
inline constexpr std::int64_t kDropRecords = 34007;
// An online search's requests about its group, named by the connection.
inline constexpr std::int64_t kClearOnlineGroup = 33996;
inline constexpr std::int64_t kOnlineGroupCount = 33997;
inline constexpr std::int64_t kOnlineSearchFinished = 33998;

// The library controller.
inline constexpr std::int64_t kGetSelectedList = 34068;
inline constexpr std::int64_t kExternalTransferRecords = 34069;
inline constexpr std::int64_t kReturnTrash = 34070;
inline constexpr std::int64_t kAddToTrash = 34071;
inline constexpr std::int64_t kRecoverFromTrash = 34072;
inline constexpr std::int64_t kEmptyTrash = 34073;
inline constexpr std::int64_t kCompareSource = 34074;
inline constexpr std::int64_t kGetDatabase = 34075;
inline constexpr std::int64_t kRecordInTrash = 34076;
inline constexpr std::int64_t kPauseFindFullText = 34077;
inline constexpr std::int64_t kIsFindFullTextPaused = 34078;
inline constexpr std::int64_t kCopyRecords = 34081;
inline constexpr std::int64_t kFindMissingLinks = 34083;
inline constexpr std::int64_t kDisplayList = 34085;
inline constexpr std::int64_t kGetDatabaseProperty = 34086;
inline constexpr std::int64_t kSetDatabaseProperty = 34087;
inline constexpr std::int64_t kInviteMembers = 34088;
inline constexpr std::int64_t kGetLibraryDetails = 34089;
inline constexpr std::int64_t kReinviteMember = 34090;
inline constexpr std::int64_t kRevokeMember = 34091;
inline constexpr std::int64_t kFormatActivity = 34092;
inline constexpr std::int64_t kSearchActivity = 34093;
inline constexpr std::int64_t kDisplayActivity = 34094;
inline constexpr std::int64_t kUpdatePermission = 34095;
inline constexpr std::int64_t kLibraryIsReadOnly = 34096;
inline constexpr std::int64_t kDoVenuefit = 34097;
inline constexpr std::int64_t kDoOpenRecordLink = 34098;
inline constexpr std::int64_t kLibraryIsSyncDatabase = 34099;
inline constexpr std::int64_t kDoShareGroup = 34100;
inline constexpr std::int64_t kLibraryIsShared = 34101;
inline constexpr std::int64_t kSharedGroupClick = 34102;
inline constexpr std::int64_t kGetUserDatabase = 34106;
inline constexpr std::int64_t kGetShowingList = 34107;
inline constexpr std::int64_t kDragSourceInfo = 34108;
inline constexpr std::int64_t kOpenSharedGroup = 34109;
inline constexpr std::int64_t kIsOnlineGroupSelected = 34110;

// The library's sub-controllers.
inline constexpr std::int64_t kImport = 34079;
inline constexpr std::int64_t kConvertLink = 34080;
inline constexpr std::int64_t kChangeText = 34103;
inline constexpr std::int64_t kChangeFields = 34104;
inline constexpr std::int64_t kMoveFields = 34105;

// The search controller.
inline constexpr std::int64_t kQuickSearch = 34268;

// The sync controller.
inline constexpr std::int64_t kSyncActivation = 34171;
inline constexpr std::int64_t kResolveConflicts = 34172;
inline constexpr std::int64_t kIsConflictGroupActive = 34173;
inline constexpr std::int64_t kTrashChanged = 34174;
// Non-zero when the last sync ended without an error (the sync controller answers).
inline constexpr std::int64_t kLastSyncSucceeded = 34177;
inline constexpr std::int64_t kConfigureSyncLibrary = 34178;
inline constexpr std::int64_t kGetGroupGuid = 34179;
inline constexpr std::int64_t kSyncIdle = 34180;
inline constexpr std::int64_t kSyncFinished = 34181;
inline constexpr std::int64_t kSyncStatsRefresh = 34182;
inline constexpr std::int64_t kIsSyncLibrary = 34183;

// The sync controller: the conflict dialog's requests (a reference's web version by record
// number, the version the user kept, a web version to save), and the sync status shown.
inline constexpr std::int64_t kRequestConflictRecord = 34168;
inline constexpr std::int64_t kPostConflictRecord = 34169;
inline constexpr std::int64_t kUpdateConflictRecord = 34170;
inline constexpr std::int64_t kShowSyncStats = 34175;

// The application controller.
inline constexpr std::int64_t kGetSharedLibraryList = 34368;
inline constexpr std::int64_t kOpenSharedLibrary = 34369;
inline constexpr std::int64_t kSharedLibraryOwner = 34370;
inline constexpr std::int64_t kAuthenticate = 34372;

}  // namespace BusMsg

// A criteria grid's messages to its window side (the search panel's grid, the
// Create-from-groups dialog's): its owner is the grid's view, not the library window, so
// these numbers may mean something else among the WindowMsg codes.
namespace GridMsg {

inline constexpr std::int64_t kFocusRow = 1626;       // answer: the row with the focus
inline constexpr std::int64_t kAddRow = 1627;         // row, type
inline constexpr std::int64_t kAddRows = 1628;        // first, count, same type, types
inline constexpr std::int64_t kRemoveRow = 1629;      // row
inline constexpr std::int64_t kEnableControl = 1630;  // part, row or all rows, flag
inline constexpr std::int64_t kRowFromId = 1631;      // row id; answer: the row
inline constexpr std::int64_t kShowControl = 1632;    // part, row or all rows, flag
inline constexpr std::int64_t kRemoveAllRows = 1633;
// Codes up to this one are the grid's own; higher ones go to the focused row.
inline constexpr std::int64_t kLastGridCode = 1825;
// A row's pop-up asks its controller about its items (index, default answer).
inline constexpr std::int64_t kComboCount = 1927;
inline constexpr std::int64_t kComboIndent = 1928;
inline constexpr std::int64_t kComboName = 1929;
inline constexpr std::int64_t kComboIcon = 1930;
inline constexpr std::int64_t kComboBold = 1931;
inline constexpr std::int64_t kComboSelection = 1935;

}  // namespace GridMsg

// The Create-from-groups dialog and its controller, and its rows' groups pop-ups.
namespace CreateFromGroupsMsg {

inline constexpr std::int64_t kFillQuery = 1525;         // address of a set-search query
inline constexpr std::int64_t kRequestSelection = 1726;  // part, row
inline constexpr std::int64_t kRequestName = 1727;       // address of a wide text
inline constexpr std::int64_t kComboSetName = 1932;      // the set heading at an index
inline constexpr std::int64_t kComboHasSet = 1933;       // whether an index is a set heading
inline constexpr std::int64_t kComboGroupId = 1934;      // the group id at an index
inline constexpr std::int64_t kRowOperator = 1936;
inline constexpr std::int64_t kRowGroupId = 1937;  // address of a narrow text

}  // namespace CreateFromGroupsMsg

}  // namespace Controller
