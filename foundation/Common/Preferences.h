#pragma once

#include <string>

#include "foundation/Common/CEncryptedPrefString.h"
#include "foundation/Common/CGlobalPrefBool.h"
#include "foundation/Common/CGlobalPrefString.h"
#include "foundation/Common/CPrefBool.h"
#include "foundation/Common/CPrefInt.h"
#include "foundation/Common/CPrefString.h"

// The settings shared by the application and the add-in. Each object reads
// its stored value at first use; nothing is read while the program loads.
namespace Common {

// Citation keywords recognised and written by the temporary-citation code.
extern const wchar_t* const gCitAuthorYearFormatStr;  // "@author-year"
extern const wchar_t* const gCitHiddenStr;            // "@hidden"
extern const wchar_t* const gSharedGroupsStr;         // "@shared-groups"

namespace Preferences {

// Temporary citations.
extern CPrefString strOpenExpr;
extern CPrefString strCloseExpr;
extern CPrefString strNotesIndicator;
extern CPrefString strPrefixMarker;
extern CPrefString strRecNumMarker;
extern CPrefBool bUseOtherField;
extern CPrefString strOtherField;

// Content folders and last choices.
extern CPrefString strStylesFolder;
extern CPrefString strFiltersFolder;
extern CPrefString strConnectionsFolder;
extern CPrefString strLastFilter;
extern CPrefString strLastConnection;

// General.
extern CPrefBool bUseLogFile;
extern CPrefBool bAutoFindDuplicates;
extern CPrefInt iPrefsLastSelectedPanel;
extern CPrefInt iLastSelectedLibraryAction;
extern CPrefInt nDisplayMode;
extern CPrefBool bShowEmptyFields;
extern CPrefBool bShowNameInRefWindow;
extern CPrefBool bRemoteClearBeforeRetrieving;
extern CGlobalPrefString strDefaultLibraryPath;

// Getting started.
extern CPrefBool bShowGettingStarted;
extern CPrefBool bShowGettingStartedK7;
extern CPrefBool bShowGettingStartedK8;
extern CPrefBool bShowGettingStartedK9;
extern CPrefInt nShowGettingStartedVersion;

// Find Full Text.
extern CPrefInt nFindFullTextMaxRecords;
extern CGlobalPrefBool bFindFullTextUseOrvikLinks;
extern CGlobalPrefBool bFindFullTextUsePubMed;
extern CGlobalPrefBool bFindFullTextUseDOI;
extern CGlobalPrefBool bFindFullTextUseOpenURL;
extern CGlobalPrefString strFindFullTextAuthenticateUrl;
extern CGlobalPrefString strOpenURLPath;
extern CGlobalPrefString strOpenURLArguments;
extern CGlobalPrefBool bFindFullTextInvokeAfterImport;

// Read status and ratings.
extern CPrefBool bReadIfOpenInReferenceWindow;
extern CPrefBool bReadIfOpenInLibWindowPanes;
extern CPrefBool bReadIfRatingIsChanged;
extern CPrefBool bBoldUnreadReferences;
extern CPrefBool bShowRatingInReferenceViews;

// Sync.
extern CPrefString strSyncUserName;
extern CEncryptedPrefString strSyncPassword;
extern CPrefString strSyncLibraryPath;
extern CPrefString strSyncLibraryID;
extern CPrefInt nSyncFatalLimitCode;
extern CPrefString strSyncLastError;
extern CPrefString strSyncLastErrorMessage;
extern CPrefBool bSyncOnOpen;
extern CPrefBool bSyncOnClose;
extern CPrefBool bSyncPeriodically;
extern CPrefInt nSyncPeriodicallyInterval;
extern CPrefBool bSyncAutomatically;
extern CPrefBool bEnableSyncLogs;

// Term lists.
extern CPrefBool bSuggestTerms;
extern CPrefBool bUpdateTermsOnImport;
extern CPrefBool bUpdateTermsOnEntry;

// PDF handling.
extern CPrefInt nPdfAutoRenameOption;
extern CPrefString strPdfAutoRenameCustomOption;
extern CPrefBool bPdfAutoImportEnabled;
extern CPrefString strPdfAutoImportFolder;
extern CPrefString strPdfManualRenameFields;

// Updates and links.
extern CGlobalPrefString strUpdateUrl;
extern CGlobalPrefBool bCheckForUpdate;
extern CGlobalPrefBool bUserCanApplyUpdates;
extern CPrefString strLinksGatewayBaseUrl;

// Re-reads the group from the store, so that values the other program saved
// become visible (all but strDefaultLibraryPath).
void Synch();

// The application's folder with name appended, e.g. its "Styles".
std::wstring GetDefaultContentFilePath(const wchar_t* name);

bool hasDefaultLibraryPath();

// Whether a set of temporary-citation markers may be saved.
bool ValidateCitationSymbols(const wchar_t* openDelimiter, const wchar_t* closeDelimiter,
                             const wchar_t* notesIndicator, const wchar_t* prefixMarker,
                             const wchar_t* recNumMarker);

}  // namespace Preferences

namespace LibraryWindow::ReferencePanel {
extern CPrefBool bIsVisible;
extern CPrefInt nAlignment;
extern CPrefInt nActiveTab;
extern CPrefBool bSplitPanel;
extern CPrefInt cxPanel;
extern CPrefInt cyPanel;
extern CPrefInt cxSplitPanelPercent;
extern CPrefInt cxPanelMaximized;
extern CPrefInt cyPanelMaximized;
extern CPrefInt cxSplitPanelPercentMaximized;
extern CPrefInt cyPreviewHeight;
extern CPrefInt cyPreviewHeightMaximized;
extern CPrefBool bPreviewIsCollapsed;
// Re-reads the visibility, location, tab, width, maximized width, height,
// split and split-width settings.
void Synch();
}  // namespace LibraryWindow::ReferencePanel

namespace LibraryWindow::SearchPanel {
extern CPrefBool bAdvancedSearch;
extern CPrefBool bIsVisible;
extern CPrefInt cyPanel;
void Synch();
}  // namespace LibraryWindow::SearchPanel

namespace ReferenceWindow::ReferencePanel {
extern CPrefInt nActiveTab;
extern CPrefBool bSplitPanel;
extern CPrefInt cxSplitPanel;
extern CPrefInt cxSplitPanelMaximized;
// Re-reads all but the maximized width.
void Synch();
}  // namespace ReferenceWindow::ReferencePanel

namespace FormattingPrefs {
extern CPrefBool bSuggestAddin;
extern CPrefBool bOmitAuthorYear;
extern CPrefBool bMergeDuplicates;
void Synch();
}  // namespace FormattingPrefs

}  // namespace Common
