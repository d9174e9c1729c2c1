/*
 * Defines the application's preferences as global objects, each built from a section, a key and a
 * default value. They are constructed during static initialisation in the order written, and some
 * defaults are worked out at that moment from system folders. The objects are grouped in
 * namespaces, each with a Synch that walks a hand-written array of base-class pointers. Beside
 * them stand a builder of paths in the application folder and a check of citation symbols, which
 * judges its arguments alone and neither reads nor changes the stored symbols.
 */
#include "foundation/Common/Preferences.h"

#include <unicode/uchar.h>

#include <cwchar>
#include <string_view>

#include "foundation/CPHelpers2.0/CSystemPath.h"

namespace Common {

// These three start with "@", a character that hasForbiddenCharacter refuses, so a symbol accepted
// by ValidateCitationSymbols can neither equal nor contain one of them.
const wchar_t* const gCitAuthorYearFormatStr = L"@author-year";
const wchar_t* const gCitHiddenStr = L"@hidden";
const wchar_t* const gSharedGroupsStr = L"@shared-groups";

namespace Preferences {

namespace {

const wchar_t* const kSection = L"Preferences";

// The user's Documents folder, then "Refloom", then the folder name.
std::wstring GetDefaultFolder(const wchar_t* folderName) {
  Ovalith::CP::CSystemPath folder(Ovalith::CP::CSystemPath::sys_documents);
  // Without a Documents folder the default is an empty string, not a path made of "Refloom" and
  // the folder name alone.
  if (folder.empty()) return std::wstring();
  folder.append(L"Refloom").append(folderName);
  return folder.str();
}

std::wstring GetCurrentMajorVersion() {
  wchar_t buf[16];
  // swprintf takes the buffer size in wide characters, not bytes, hence the division. It returns a
  // negative number when the text does not fit; "20" with its terminator takes 3 of the 16 places.
  if (std::swprintf(buf, sizeof buf / sizeof buf[0], L"%d", 20) < 0) return L"0";
  return buf;
}

// Must stay above the update preferences, which take its c_str() in their constructors. Objects in
// one source file are initialised in the order they are defined, so moving this below them would
// hand them a string not yet constructed. Being destroyed in reverse order, it also outlives them.
const std::wstring gMajorVersion = GetCurrentMajorVersion();

}  // namespace

// The default symbols satisfy ValidateCitationSymbols: "{", "}", "NOTE:", "\" and "#" all differ,
// none has a space or a forbidden sign, the two delimiters have no letter or digit, and "NOTE:"
// contains none of the other four. Check any new default against the same rules, since nothing
// here runs that check on them.
CPrefString strOpenExpr(kSection, L"tempCiteOpenExpr", L"{");
CPrefString strCloseExpr(kSection, L"tempCiteCloseExpr", L"}");
CPrefString strNotesIndicator(kSection, L"tempCiteNotesMarker", L"NOTE:");
CPrefString strPrefixMarker(kSection, L"tempCitePrefixMarker", L"\\");
CPrefString strRecNumMarker(kSection, L"tempCiteRecNumMarker", L"#");
CPrefBool bUseOtherField(kSection, L"tempCiteUseField", false);
// A string preference, so the default is the text "0" and not a number.
CPrefString strOtherField(kSection, L"tempCiteRecNumField", L"0");

// GetDefaultFolder runs here, before main, so it can rely only on what is ready during static
// initialisation. The wide string it returns is a temporary that dies at the end of this
// definition; its pointer is good during the constructor call and no longer.
CPrefString strStylesFolder(kSection, L"stylesFolder", GetDefaultFolder(L"Styles").c_str());
CPrefString strFiltersFolder(kSection, L"FiltersFolder", GetDefaultFolder(L"Filters").c_str());
CPrefString strConnectionsFolder(kSection, L"ConnectionsFolder",
                                 GetDefaultFolder(L"Connections").c_str());
CPrefString strLastFilter(kSection, L"lastFilter", L"");
CPrefString strLastConnection(kSection, L"lastConnection", L"");

CPrefBool bUseLogFile(kSection, L"onlineUseLogFile", true);
CPrefBool bAutoFindDuplicates(kSection, L"prefAutoFindDuplicates", false);
CPrefInt iPrefsLastSelectedPanel(kSection, L"prefLastPanelSelected", 0);
CPrefInt iLastSelectedLibraryAction(kSection, L"prefLibraryActionSelected", 0);
CPrefInt nDisplayMode(kSection, L"GroupDisplayMode", 0);
CPrefBool bShowEmptyFields(kSection, L"showEmptyFields", true);
CPrefBool bShowNameInRefWindow(kSection, L"showNameInRefWindow", false);
CPrefBool bRemoteClearBeforeRetrieving(kSection, L"RemoteClearBeforeRetrieving", true);
CGlobalPrefString strDefaultLibraryPath(L"Common", kSection, L"DefaultLibraryPath", L"");

// Each of these flags has its own key, so turning one off leaves the others as they were.
CPrefBool bShowGettingStarted(kSection, L"ShowGettingStarted", true);
CPrefBool bShowGettingStartedK7(kSection, L"ShowGettingStartedK7", true);
CPrefBool bShowGettingStartedK8(kSection, L"ShowGettingStartedK8", true);
CPrefBool bShowGettingStartedK9(kSection, L"ShowGettingStartedK9", true);
CPrefInt nShowGettingStartedVersion(kSection, L"ShowGettingStartedVersion", 0);

CPrefInt nFindFullTextMaxRecords(kSection, L"FindFullTextMaxRecords", 250);
// The global kinds take one more name ahead of the section: "Common" for the full-text and link
// settings, the version text "20" for the update settings further down.
CGlobalPrefBool bFindFullTextUseOrvikLinks(L"Common", kSection, L"FindFullTextUseOrvikLinks", true);
CGlobalPrefBool bFindFullTextUsePubMed(L"Common", kSection, L"FindFullTextUsePubMed", true);
CGlobalPrefBool bFindFullTextUseDOI(L"Common", kSection, L"FindFullTextUseDOI", true);
CGlobalPrefBool bFindFullTextUseOpenURL(L"Common", kSection, L"FindFullTextUseOpenURL", true);
CGlobalPrefString strFindFullTextAuthenticateUrl(L"Common", kSection,
                                                 L"FindFullTextAuthenticateUrl", L"");
CGlobalPrefString strOpenURLPath(L"Common", kSection, L"openURLPath", L"");
// The link resolver's query: its leading part, then "&"-separated parameters whose values
// name the reference's data to fill in.
CGlobalPrefString strOpenURLArguments(
    L"Common", kSection, L"openURLArguments",
    L"?sid=Refloom:Refloom&aufirst=AUFIRST&aulast=AULAST&issn=ISSN&isbn=ISBN&atitle=ATITLE"
    L"&title=TITLE&volume=VOLUME&issue=ISSUE&date=DATE&spage=SPAGE&epage=EPAGE");
CGlobalPrefBool bFindFullTextInvokeAfterImport(L"Common", kSection,
                                               L"FindFullTextInvokeAfterImport", false);

CPrefBool bReadIfOpenInReferenceWindow(kSection, L"ReadIfOpenInReferenceWindow", true);
CPrefBool bReadIfOpenInLibWindowPanes(kSection, L"ReadIfOpenInLibWindowPanes", false);
CPrefBool bReadIfRatingIsChanged(kSection, L"ReadIfRatingIsChanged", false);
CPrefBool bBoldUnreadReferences(kSection, L"boldUnreadReferences", false);
CPrefBool bShowRatingInReferenceViews(kSection, L"ShowRatingInReferenceViews", false);

CPrefString strSyncUserName(kSection, L"SyncUserName", L"");
// The one preference here of the encrypted kind. Keep the type when moving or copying this
// definition, as the plain string kind would compile just as well.
CEncryptedPrefString strSyncPassword(kSection, L"SyncPassword", L"");
CPrefString strSyncLibraryPath(kSection, L"SyncLibraryPath", L"");
CPrefString strSyncLibraryID(kSection, L"SyncLibraryID", L"");
CPrefInt nSyncFatalLimitCode(kSection, L"SyncFatalLimitCode", 0);
CPrefString strSyncLastError(kSection, L"SyncLastError", L"");
CPrefString strSyncLastErrorMessage(kSection, L"SyncLastErrorMessage", L"");
CPrefBool bSyncOnOpen(kSection, L"SyncOnOpen", false);
CPrefBool bSyncOnClose(kSection, L"SyncOnClose", true);
CPrefBool bSyncPeriodically(kSection, L"SyncPeriodically", true);
CPrefInt nSyncPeriodicallyInterval(kSection, L"SyncPeriodicallyInterval", 0);
CPrefBool bSyncAutomatically(kSection, L"SyncAutomatically", true);
CPrefBool bEnableSyncLogs(kSection, L"EnableSyncLogs", false);

CPrefBool bSuggestTerms(kSection, L"termsSuggestAsYouType", true);
CPrefBool bUpdateTermsOnImport(kSection, L"termsUpdateDuringImportRefs", true);
CPrefBool bUpdateTermsOnEntry(kSection, L"termsUpdateDuringDataEntry", true);

CPrefInt nPdfAutoRenameOption(kSection, L"PdfAutoRenameOption", 0);
CPrefString strPdfAutoRenameCustomOption(kSection, L"PdfAutoRenameCustomOption", L"");
CPrefBool bPdfAutoImportEnabled(kSection, L"PdfAutoImportEnabled", false);
CPrefString strPdfAutoImportFolder(kSection, L"PdfAutoImportFolder", L"");
CPrefString strPdfManualRenameFields(kSection, L"PdfManualRenameFields", L"");

// The update feed's whole address, when the user names one; empty by default, so that no
// build asks a server of its own accord (the update server's site setting is empty too).
CGlobalPrefString strUpdateUrl(gMajorVersion.c_str(), kSection, L"UpdateUrl", L"");
CGlobalPrefBool bCheckForUpdate(gMajorVersion.c_str(), kSection, L"CheckForUpdate", true);
CGlobalPrefBool bUserCanApplyUpdates(gMajorVersion.c_str(), L"", L"UserCanApplyUpdates", true);
CPrefString strLinksGatewayBaseUrl(kSection, L"onlineBaseURL",
                                   L"https://links.refloom.example/gateway/links.cgi");

void Synch() {
  // The array is written by hand: a preference is covered by this call only if its address is
  // listed here. Base-class pointers let strings, numbers, flags and their global kinds go through
  // one loop, in the order of the list.
  CPreferenceBase* all[] = {&strOpenExpr,
                            &strCloseExpr,
                            &strNotesIndicator,
                            &strPrefixMarker,
                            &strRecNumMarker,
                            &bUseOtherField,
                            &strOtherField,
                            &strStylesFolder,
                            &strFiltersFolder,
                            &strConnectionsFolder,
                            &strLastFilter,
                            &strLastConnection,
                            &bUseLogFile,
                            &bAutoFindDuplicates,
                            &iPrefsLastSelectedPanel,
                            &iLastSelectedLibraryAction,
                            &nDisplayMode,
                            &bShowEmptyFields,
                            &bShowNameInRefWindow,
                            &bRemoteClearBeforeRetrieving,
                            &bShowGettingStarted,
                            &bShowGettingStartedK7,
                            &bShowGettingStartedK8,
                            &bShowGettingStartedK9,
                            &nShowGettingStartedVersion,
                            &nFindFullTextMaxRecords,
                            &bFindFullTextUseOrvikLinks,
                            &bFindFullTextUsePubMed,
                            &bFindFullTextUseDOI,
                            &bFindFullTextUseOpenURL,
                            &strFindFullTextAuthenticateUrl,
                            &strOpenURLPath,
                            &strOpenURLArguments,
                            &bFindFullTextInvokeAfterImport,
                            &bReadIfOpenInReferenceWindow,
                            &bReadIfOpenInLibWindowPanes,
                            &bReadIfRatingIsChanged,
                            &bBoldUnreadReferences,
                            &bShowRatingInReferenceViews,
                            &strSyncUserName,
                            &strSyncPassword,
                            &strSyncLibraryPath,
                            &strSyncLibraryID,
                            &nSyncFatalLimitCode,
                            &strSyncLastError,
                            &strSyncLastErrorMessage,
                            &bSyncOnOpen,
                            &bSyncOnClose,
                            &bSyncPeriodically,
                            &nSyncPeriodicallyInterval,
                            &bSyncAutomatically,
                            &bEnableSyncLogs,
                            &bSuggestTerms,
                            &bUpdateTermsOnImport,
                            &bUpdateTermsOnEntry,
                            &nPdfAutoRenameOption,
                            &strPdfAutoRenameCustomOption,
                            &bPdfAutoImportEnabled,
                            &strPdfAutoImportFolder,
                            &strPdfManualRenameFields,
                            &strUpdateUrl,
                            &bCheckForUpdate,
                            &bUserCanApplyUpdates,
                            &strLinksGatewayBaseUrl};
  for (CPreferenceBase* p : all)
    p->Synch();
}

std::wstring GetDefaultContentFilePath(const wchar_t* name) {
  Ovalith::CP::CSystemPath folder(Ovalith::CP::CSystemPath::sys_app_folder);
  // A null name is turned into an empty one before it reaches append. The result is only a path;
  // whether a file exists there is not checked.
  folder.append(name ? name : L"");
  return folder.str();
}

bool hasDefaultLibraryPath() {
  return false;
}

namespace {

bool hasForbiddenCharacter(std::wstring_view s) {
  for (wchar_t c : s) {
    // Below 33 lie the space (32) and the control codes, and 127 is the delete code. So "NOTE :"
    // is refused for its space while "NOTE:" passes. Other characters pass, a no-break space (160)
    // included, and so does an empty string.
    if (c < 33 || c == 127 || c == L',' || c == L';' || c == L'@' || c == L'`') return true;
  }
  return false;
}

bool hasLetterOrDigit(std::wstring_view s) {
  for (wchar_t c : s) {
    auto cp = static_cast<UChar32>(c);
    // ICU judges by Unicode properties, so an accented or Greek letter counts as much as "a", and
    // so do decimal digits of other scripts. An empty string has neither and gives false.
    if (u_isalpha(cp) || u_isdigit(cp)) return true;
  }
  return false;
}

// An empty marker counts as contained in anything.
bool contains(std::wstring_view text, std::wstring_view marker) {
  // find gives position 0 for an empty marker too; the first test just spells the rule out.
  // ValidateCitationSymbols relies on it to refuse an empty delimiter or marker.
  return marker.empty() || text.find(marker) != std::wstring_view::npos;
}

}  // namespace

// Tells whether five symbols can be used together, without saying which rule failed. The four
// besides the notes indicator must not be empty, because the containment test at the end would
// find an empty one in any text. An empty notes indicator passes if the other four are sound,
// since nothing non-empty can be found in it.
bool ValidateCitationSymbols(const wchar_t* openDelimiter, const wchar_t* closeDelimiter,
                             const wchar_t* notesIndicator, const wchar_t* prefixMarker,
                             const wchar_t* recNumMarker) {
  // A string_view must not be built from a null pointer, so null is taken as an empty symbol and
  // judged by the same rules.
  const std::wstring_view open(openDelimiter ? openDelimiter : L"");
  const std::wstring_view close(closeDelimiter ? closeDelimiter : L"");
  const std::wstring_view notes(notesIndicator ? notesIndicator : L"");
  const std::wstring_view prefix(prefixMarker ? prefixMarker : L"");
  const std::wstring_view recNum(recNumMarker ? recNumMarker : L"");
  const std::wstring_view all[] = {open, close, notes, prefix, recNum};

  for (std::size_t i = 0; i < 5; ++i) {
    // Starting at i + 1 compares each pair once, 4 + 3 + 2 + 1 = 10 in all. The comparison is
    // exact, so "note:" and "NOTE:" count as different. Two empty symbols are equal and fail here.
    for (std::size_t j = i + 1; j < 5; ++j)
      if (all[i] == all[j]) return false;
    // Belongs to the outer loop, so it also runs for the last symbol, which has no partner left to
    // compare with.
    if (hasForbiddenCharacter(all[i])) return false;
  }
  // Only the delimiters are barred from having letters or digits; the notes indicator is normally
  // a word, and the other two markers may have them as well.
  if (hasLetterOrDigit(open) || hasLetterOrDigit(close)) return false;
  // The test goes one way: the notes indicator must not contain another symbol. With "#" as the
  // record number marker, "NOTE#" is refused although the two differ.
  if (contains(notes, open) || contains(notes, close) || contains(notes, prefix) ||
      contains(notes, recNum))
    return false;
  return true;
}

}  // namespace Preferences

namespace LibraryWindow::ReferencePanel {
namespace {
// The kSection inside Preferences is not visible from this namespace, so it needs its own. The
// text is the same, so these keys share a section with the rest, and their long prefix is what
// keeps them apart.
const wchar_t* const kSection = L"Preferences";
}
CPrefBool bIsVisible(kSection, L"LibraryWindow.ReferencePanel.IsVisible", true);
// Stored under "Location", not under a key matching the variable; the key text must stay as it is
// for values already stored to be found.
CPrefInt nAlignment(kSection, L"LibraryWindow.ReferencePanel.Location", 1);
CPrefInt nActiveTab(kSection, L"LibraryWindow.ReferencePanel.ActiveTab", 0);
CPrefBool bSplitPanel(kSection, L"LibraryWindow.ReferencePanel.IsSplit", false);
// Normal and maximized sizes have separate keys, so storing one leaves the other alone. They start
// out equal, at 400 by 200.
CPrefInt cxPanel(kSection, L"LibraryWindow.ReferencePanel.Width", 400);
CPrefInt cyPanel(kSection, L"LibraryWindow.ReferencePanel.Height", 200);
CPrefInt cxSplitPanelPercent(kSection, L"LibraryWindow.ReferencePanel.SplitWidthPercent", 50);
CPrefInt cxPanelMaximized(kSection, L"LibraryWindow.ReferencePanel.Maximized.Width", 400);
CPrefInt cyPanelMaximized(kSection, L"LibraryWindow.ReferencePanel.Maximized.Height", 200);
CPrefInt cxSplitPanelPercentMaximized(kSection,
                                      L"LibraryWindow.ReferencePanel.Maximized.SplitWidthPercent",
                                      50);
CPrefInt cyPreviewHeight(kSection, L"LibraryWindow.ReferencePanel.PreviewHeight", 480);
CPrefInt cyPreviewHeightMaximized(kSection, L"LibraryWindow.ReferencePanel.Maximized.PreviewHeight",
                                  480);
CPrefBool bPreviewIsCollapsed(kSection, L"LibraryWindow.ReferencePanel.PreviewIsCollapsed", false);

void Synch() {
  // This call covers just the preferences in the array; adding a definition above does not add it
  // here.
  CPreferenceBase* some[] = {&bIsVisible,       &nAlignment, &nActiveTab,  &cxPanel,
                             &cxPanelMaximized, &cyPanel,    &bSplitPanel, &cxSplitPanelPercent};
  for (CPreferenceBase* p : some)
    p->Synch();
}
}  // namespace LibraryWindow::ReferencePanel

namespace LibraryWindow::SearchPanel {
namespace {
const wchar_t* const kSection = L"Preferences";
}
CPrefBool bAdvancedSearch(kSection, L"LibraryWindow.SearchPanel.AdvancedSearch", false);
// Shares its variable name with the flag in ReferencePanel; the namespace separates the objects
// and the "SearchPanel" in the key separates the values. This one starts hidden, the other
// visible.
CPrefBool bIsVisible(kSection, L"LibraryWindow.SearchPanel.IsVisible", false);
CPrefInt cyPanel(kSection, L"LibraryWindow.SearchPanel.Height", 122);

void Synch() {
  CPreferenceBase* all[] = {&bAdvancedSearch, &bIsVisible, &cyPanel};
  for (CPreferenceBase* p : all)
    p->Synch();
}
}  // namespace LibraryWindow::SearchPanel

namespace ReferenceWindow::ReferencePanel {
namespace {
const wchar_t* const kSection = L"Preferences";
}
// The keys of this group have "::" after "ReferenceWindow" where the library window's keys have a
// dot. The key is plain text, so the two spellings are not interchangeable.
CPrefInt nActiveTab(kSection, L"ReferenceWindow::ReferencePanel.ActiveTab", 0);
CPrefBool bSplitPanel(kSection, L"ReferenceWindow::ReferencePanel.IsSplit", false);
// Stored under "Width", with a key of its own for the maximized window, and both start at 400.
CPrefInt cxSplitPanel(kSection, L"ReferenceWindow::ReferencePanel.Width", 400);
CPrefInt cxSplitPanelMaximized(kSection, L"ReferenceWindow::ReferencePanel.Maximized.Width", 400);

void Synch() {
  // As in the other groups, a preference must be listed by hand to be covered.
  CPreferenceBase* some[] = {&nActiveTab, &bSplitPanel, &cxSplitPanel};
  for (CPreferenceBase* p : some)
    p->Synch();
}
}  // namespace ReferenceWindow::ReferencePanel

namespace FormattingPrefs {
namespace {
const wchar_t* const kSection = L"Preferences";
}
// The keys end in "Indicator" and do not match the variable names, so search by key text when
// tracing a stored value. All three start switched on.
CPrefBool bSuggestAddin(kSection, L"formattingSuggestIndicator", true);
CPrefBool bOmitAuthorYear(kSection, L"formattingOmitIndicator", true);
CPrefBool bMergeDuplicates(kSection, L"formattingMergeIndicator", true);

void Synch() {
  // Lists all three preferences of this group; extend it together with the definitions.
  CPreferenceBase* all[] = {&bSuggestAddin, &bOmitAuthorYear, &bMergeDuplicates};
  for (CPreferenceBase* p : all)
    p->Synch();
}
}  // namespace FormattingPrefs

}  // namespace Common
