#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Ovalith/CBasePtr.h"
#include "formats/link/AddinEventHandler.h"
#include "formats/link/IServer.h"
#include "formats/wt/Citation.h"
#include "formats/wt/DocumentSpecs.h"
#include "formats/wt/FormatResult.h"
#include "formats/wt/HotKey.h"
#include "formats/wt/UnformattedSpec.h"
#include "mfc/CString.h"
#include "pf/word/Range.h"
#include "wordaddin/document/ICitation.h"
#include "wordaddin/document/IDocument.h"
#include "wordaddin/document/IDocumentState.h"

namespace pf {
struct Question;
class Window;
}  // namespace pf
namespace pf::word {
class KeyBindings;
class Template;
}  // namespace pf::word

// The add-in's commands: what the ribbon's controls, the exported entry points and the
// application's events run against the active document and the active reference source.
namespace WT {

// Message ids of the add-in's string table that the commands show.
enum CommandMessage : unsigned {
  kMsgNoActiveDocument = 22033,
  kMsgInReferenceList = 22035,
  kMsgNotInText = 22036,
  kMsgNoCitationsToInsert = 22041,
  kMsgNoCitationsToEdit = 22042,
  kMsgUnknownError = 22043,
  kMsgPlainTextMaster = 22044,
  kMsgPlainTextCopy = 22045,
  kMsgInvalidStyle = 22047,
  kMsgNothingToConvert = 22048,
  kMsgPlainTextNoFile = 22050,
  kMsgNoLibraryReferences = 22051,
  kMsgTooManySelected = 22052,
  kMsgInsideCitation = 22055,
  kMsgOverlapsField = 22056,
  kMsgGroupFull = 22060,
  kMsgViewCannotInsert = 22061,
  kMsgNoCitationsToMatch = 22064,
  kMsgPlainContentControl = 22065,
  kMsgLockedContentControl = 22066,
  kMsgNotLoaded = 22067,
  kMsgFormatNotApplied = 22068,
  kMsgNoResultArrived = 22069,
};

// Undo record names: the word processor's Undo shows their texts.
enum UndoName : unsigned {
  kUndoFindInsert = 22993,
  kUndoEditCitations = 22994,
  kUndoInsertSelected = 22995,
  kUndoInsertNote = 22996,
  kUndoPlainText = 22997,
  kUndoInsertFigure = 22998,
  kUndoFormatFigures = 22999,
  kUndoImportLibrary = 23000,
  kUndoScan = 23001,
  kUndoUnformat = 23002,
  kUndoFormatBibliography = 23003,
};

// Limits of a citation group and of one insertion.
inline constexpr int kMaxCitationsInGroup = 250;
inline constexpr int kMaxEditedReferences = 10;

// Resolve results of one temporary citation.
enum ResolveResult : int {
  kResolved = 1001,
  kIgnoreAll = 132,
  kIgnored = 133,
  kStopScan = 1002,
};

// ---- Entry points and the standard error handling.

using Command = std::function<void()>;
// Runs a command for an entry point: nothing without an editable active document, a beep
// instead of a second command, the factory installed, every failure reported.
int CallEntryPoint(const IServer::Factory& factory, const Command& command);
// The standard error handling: call from a catch block; shows what the caught exception
// says (nothing for a user exception, whose message was shown already).
void ReportCurrentException();
// Runs fn with the standard error handling; false when it threw.
bool RunGuarded(const std::function<void()>& fn);
// Ends a command quietly (its message, if any, was shown).
[[noreturn]] void EndCommand();
// Shows the message of a string id, then ends the command.
[[noreturn]] void FailCommand(unsigned messageID);
// The text of a string id of the add-in's table, with a wording of its own when the table
// lacks it.
CString LoadCommandString(unsigned id);
// The text of a string id as a format of one or two numbers.
CString FormatCommandString(unsigned id, int a, int b = 0);
int ShowMessage(unsigned id, unsigned type = 0);
// The user's alert sound; counted for tests.
void PlayAlertSound();
int AlertSoundCount();

// ---- Checks and the selection (find and insert).

void ValidateActiveDocument();
void ValidateInsertPoint(bool refuseEnclosingCitation);
void ValidateRefloom();
void ValidateCitations(const std::vector<Citation>& citations);
CString GetQueryFromSelection();
bool PreflightMaxCitationsInGroup(int count);
std::vector<pf::word::FieldPtr> GetSelectedFields(IDocument* document);
void GetSelectedFormattedCitations(IDocument* document, std::vector<Citation>& citations);
Ovalith::CBasePtr<ICitation> GetSelectedCitation(IDocument* document);
Ovalith::CBasePtr<ICitation> GetEnclosingCitation(IDocument* document);

void DoFindCitations();
void DoInsertSelectedCitations();
void DoInsertSelectedCitationsFromOZ(const std::vector<Citation>& citations,
                                     const std::vector<RetractedReference>& retracted);
void DoInsertCitations(IDocument* document, const std::vector<Citation>& citations,
                       bool fromSelection);

// ---- Scan and format.

bool DoScanFormat(IDocument* document, const LayoutSpec& layout, bool scan, bool figures);
int ScanUnformatted(IDocument* document, int storyType, int& inserted);
struct CitationRangePair {
  pf::word::RangePtr range;
  std::vector<Citation> citations;
};
int DoScanRange(IDocument* document, const pf::word::RangePtr& range,
                std::vector<CitationRangePair>& pairs, const UnformattedSpec& syntax);
int ProcessMatch(IDocument* document, const UnformattedSpec& syntax, const CString& text,
                 std::vector<Citation>& citations, const pf::word::RangePtr& range, int& ignoreAll,
                 std::int32_t sinkID, int firstCitation, std::unique_ptr<IServer>& commandServer,
                 std::unique_ptr<IServer>& onlineServer);
int FormatBibliography(IDocument* document, const LayoutSpec& layout);
void TriggerInstantFormatting(IDocument* document);
// Instant formatting's scans for typed citations: near the insertion point, and in the whole
// document. Each answers 2 when it inserted citations (the document is to be formatted),
// else 1.
int QuickScan(IDocument* document);
int FullScan(IDocument* document);
bool DoBibiographySetupDlg(LayoutSpec& layout, UnformattedSpec& syntax, InstantFormatSpec& instant,
                           const LibrariesUsedSpec& libraries);
bool ValidateOpenLibraries(IServer* server);
bool ChooseExistingLibrary(CString& path, const std::wstring& folder);
CString FilterControlChars(std::wstring_view text);
// Writes a format result into its document: citation texts, merged groups, bibliography.
void ApplyFormatResult(IDocument* document, const FormatResult& result);

// Writes one format result into its document under one undo record: each citation group's
// field only when its text, its shown text or its record data changed (adjacent fields the
// formatter grouped become one), then the reference lists, the library keys, the links to
// the bibliography, remapped record keys and retracted references. Each step answers false
// when the user cancelled in the progress window.
class ResultTask {
 public:
  ResultTask(IDocument* document, const FormatResult& result);
  bool DoResult();
  bool DoCitations();
  bool DoRefList();
  bool DoLibraries();
  bool DoHyperlinks();
  bool DoRemappedReferenceKeys();
  bool DoRetractedReferences();
  // One group from the pair at it, whose result entry is index; both move past the group.
  bool DoCitation(std::vector<CitationFieldPair>::iterator& it, int& index);
  bool DoOZWebNote(std::vector<CitationFieldPair>::iterator& it, int& index);
  // Links the group's linked spans to their references in the bibliography.
  bool DoHyperlink(std::vector<CitationFieldPair>::iterator& it, int& index);
  // The two ways a link's text is written: with the Hyperlink character style (links shown
  // as links) or as the citation's own text.
  void SetDisplayText(const pf::word::RangePtr& range, const CStyledString& text);
  void SetHyperlinkDisplayText(const pf::word::RangePtr& range, const CStyledString& text);

 private:
  Ovalith::CBasePtr<IDocument> m_document;
  const FormatResult& m_result;
  void (ResultTask::*m_setDisplayText)(const pf::word::RangePtr&, const CStyledString&);
};
// A HYPERLINK field to a bookmark of the document, with a screen tip, at the range.
pf::word::FieldPtr InsertHyperlinkField(const pf::word::RangePtr& range,
                                        const std::u16string& bookmark,
                                        const std::u16string& screenTip);
// The link shows the source range's content as it is, without the Hyperlink style.
void SetHyperlinkDisplayTextWithoutHyperlinkStyle(const pf::word::FieldPtr& link,
                                                  const pf::word::RangePtr& source);
// The style of a category title or heading, from the first run of its text.
ReferenceHeadingStyle MakeCategoryHeadingStyle(const CStyleRunElement& run, int alignment);
void ApplyCategoryHeadingStyle(const ReferenceHeadingStyle& from, pf::word::Style& style);
// The citation takes what the source returned for it: its display text and record, and with
// the desktop source its author, year, record number and id text.
void ApplyUpdates(Citation& citation, const FormattedCitationResult& entry);
// Whether the field must be rewritten: the styled texts differ, or the field shows another
// text than the new one (edited by hand).
bool IsModifiedResult(ICitation* field, const CStyledString& before, const CStyledString& after);
// The document a format request was sent for, which its result goes to; null when none waits.
Ovalith::CBasePtr<IDocument> TakeFormatRequestDocument();
// A result that arrived from the application.
void OnFormatResultArrived(FormatResult result);
// How long a command waits for the desktop source's formatted result (seconds).
void SetFormatResultWait(double seconds);

// The sink the application may ask about the document during a call; -1 for none. The
// loaded add-in sets how.
std::int32_t PassDocumentSink(IDocument* document);
void SetDocumentSinkPasser(std::function<std::int32_t(IDocument*)> pass);

// ---- Formatting commands and switches.

void DoFormatBibliography();
void DoFormatBibliographyWithStyle(const CString& style);
CString GetCurrentStyle();
void DoShowBibliographySettingsDlg();
bool DoSelectStyleDlg();
void DoOZToggleCategorizeReferences();
bool DoOZGetToggleCategorizeReferences();
void DoOZConfigureReferenceCategoriesDlg();
void DoOZToggleInstantFormatting();
bool DoOZGetInstantFormatting();
void DoOZConfigureInstantFormattingDlg();
void DoSetFormatting(int item);
void DoOZDefaultFormat();
void DoOZAuthorYearFormat();
void DoOZExcludeAuthor();
void DoOZExcludeYear();
void DoOZExcludeAuthorYear();
void DoOZShowOnlyInBibliography();
void DoOZWExcludeAuthor();
void DoOZWExcludeYear();
void DoGotoRefloom();
void DoDialogHelp(unsigned helpID);
void DoRetractionAlertDlg();
// Figures and the embedded library. The commands stay disabled while the active source
// cannot serve them (CanInsertFigures, CanExportCitations).
bool CanInsertFigures();
bool CanExportCitations();
bool GetInsertFigureEnabled();
bool GetFormatFiguresEnabled();
bool GetExportEmbeddedLibraryEnabled();
// How the document's output style lays out figures, from the source (the style is chosen
// again first when the source does not know it); 0 when it cannot be had.
int GetFigureLayout(IDocument* document, FigureLayoutSpec& layout);
void DoInsertFigure();
void DoFormatFigures();
// Moves the records embedded in the document's citations into a library of the source
// (export) or takes them in from one (import, as the application asks): the citations get
// the records' new data and the document the library keys.
void DoExportEmbeddedLibrary();
void DoImportEmbeddedLibrary();
void DoExportCitations(int importType, const std::vector<Citation>& citations,
                       ImportResult* result);
// Help and the product page, shown by the reference source.
void DoHelp();
// Sends the active document's citations to the journal-matching service.
void DoVenuefit();
void DoPromo();
// The desktop application's notices: its output styles changed (the ribbon's list is read
// again); a record changed (the citations showing its author, year and id text take the new
// ones, only when apply is set: the application's notice does not ask it).
void DoNotifyChangedStyles();
void DoNotifyChangedRecord(const CString& author, const CString& year, const CString& newAuthor,
                           const CString& newYear, std::int32_t apply, const CString& idText,
                           const CString& newIdText);

// ---- Notes, editing and library references.

void DoInsertNote();
void DoEditCitations();
void DoEditLibraryReferences();
void DoEditLibraryReferences(std::vector<Citation> citations);
void ExcludeNoteCitations(std::vector<Citation>& citations);

// One citation of the Edit and Manage Citations list.
struct EditedCitation {
  Citation citation;
  std::int32_t groupIndex = 0;
  std::int32_t citedCount = 0;
  CString libraryText;
  CString recordKey;
  pf::word::FieldPtr field;
};
using EditedCitations = std::vector<EditedCitation>;
bool GetCitationList(IDocument* document, EditedCitations& list, int& selected);
// The cited record's preview: the active source's, or the add-in's own while the desktop
// application does not run.
std::vector<CStyledString> CitedRecordPreview(const Citation& citation);
void GetEmbeddedLibraryInfo(IDocument* document, EditedCitation& entry);
void UpdateCitedCounts(EditedCitations& list);
void DoEditCitationsDlg(IDocument* document, int selected, EditedCitations& list);
bool ApplyEditCitations(IDocument* document, const EditedCitations& list);

// ---- Unformat and plain text.

void DoUnformatCitations();
void DoRemoveFieldCodes();
void DoSaveCopy();
void DeleteBookmarks(const pf::word::RangePtr& range);

// ---- The active reference source.

// The factory of the active source.
IServer::Factory GetActiveServer();
// The wording of a key-bindable command's description for the active source.
CString LoadActiveServerDescription(int message);

// ---- Keyboard shortcuts, command templates and the active source's name.

// The word processor's key code of a character code with modifier flags (0x100 command,
// 0x200 shift, 0x800 option, 0x1000 control); 0 when the key cannot be bound.
int BuildKeyCode(std::uint16_t key, std::uint16_t modifiers);
// Binds the key to the command's macro for the active source, and frees the command's
// other keys.
void BindKey(pf::word::KeyBindings& bindings, const Refloom::HotKey& hotKey, int command);
// Binds every command's shortcut in the Normal template and saves it (installed as the
// document model's BindCommandKeys when the add-in loads).
void BindKeysInNormalTemplate();
// The word processor's Normal template; null without a word processor.
std::shared_ptr<pf::word::Template> GetActiveTemplate();
// Key bindings go into the template for the scope's life, then into the Normal one again.
class stCustomizationContext {
 public:
  explicit stCustomizationContext(const std::shared_ptr<pf::word::Template>& context);
  ~stCustomizationContext();
  stCustomizationContext(const stCustomizationContext&) = delete;
  stCustomizationContext& operator=(const stCustomizationContext&) = delete;
};
// The command templates, one per source.
struct ServerInfo {
  const wchar_t* templateFile;
  int source;
};
extern const ServerInfo kServerInfo[2];
// Whether the word processor has the template of the row loaded as an add-in.
bool TemplateIsInstalled(int index);
bool OZDesktopIsInstalled();
bool OZWebIsInstalled();
int GetServerCount();
// The application's name as the interface shows it: the active source's.
CString GetApplicationName();
// The interface, the server factory and the ribbon follow the active source.
void ShowActiveApplicationUI();
// A window's title from a format whose "%s" takes the application's name; without a format,
// the window's own title is the format.
void FormatWindowTitle(pf::Question& window, const std::string& format);
void FormatWindowTitle(pf::Question& window);
// A dialog's window: its title from its nib is the format.
void FormatWindowTitle(pf::Window& window);
CString FormatWindowTitle(unsigned stringID);

// ---- Preferences.

void DoPreferences();
// The five shortcuts the application shares, as the preferences hold them.
HotKeys SharedHotKeys();
// Called when the preferences change the online library's address, e-mail address or
// password: the online client signs in again with them. Nothing is set until that client
// is built.
void SetOnlineAccountChanged(std::function<void()> signIn);

// ---- Word utilities.

bool isEditableDocument();
bool IsWordWindowListSafe();
bool EnableSmartTagSupport();
void WordXFixFlicker();

// ---- The dialogs the commands run (their windows are the dialogs' own; here they are
// questions to the user agent, answered by the person or a script).

// The text the user typed for the running ribbon command (the word processor's command
// argument); empty when none.
CString CommandArgument();
void SetCommandArgument(const CString& text);

}  // namespace WT
