/*
 * Runs commands behind one gate and turns the exception that ends one into at most one message.
 * CallEntryPoint checks the document and the recursion count, installs the server factory and runs
 * the command. A command that must stop calls FailCommand or EndCommand, whose user exception
 * unwinds to that gate; ReportCurrentException stays silent for it, since FailCommand has already
 * shown the text. Message texts come from LoadCommandString, which prefers the string table to the
 * built-in map. The recursion count, the stored command argument and the alert count outlive a
 * single command.
 */
#include <cstdio>
#include <map>
#include <string>

#include "formats/webcall/error/CSoapException.h"
#include "formats/wt/UnformattedSpec.h"
#include "foundation/Common/CaughtFailure.h"
#include "mfc/AfxMessageBox.h"
#include "mfc/CAddinStringTable.h"
#include "mfc/CException.h"
#include "mfc/CUserException.h"
#include "pf/TextConversion.h"
#include "pf/word/Application.h"
#include "pf/word/ComError.h"
#include "pf/word/Document.h"
#include "pf/word/Host.h"
#include "wordaddin/addin/src/commands/Commands.h"
#include "wordaddin/document/AddinContext.h"

namespace WT {

namespace {

// The add-in's own wording of its messages, for a string table that lacks them.
const std::map<unsigned, const wchar_t*>& CommandFallbackTexts() {
  // Built on the first call and kept from then on, so the reference handed out stays valid. In
  // entries 1 to 43 a \r separates the four parts, so no part may contain one; in the longer
  // messages \r\r makes a blank line. Placeholders have to match what the caller formats with:
  // 22052 takes two integers, 22060 one, 22032 and 22047 a wide string.
  static const std::map<unsigned, const wchar_t*> texts = {
      // Key-bindable commands: macro name, label, group, description.
      {1,
       L"RefloomFindCitations\rFind Citations\rPenwise\rFinds references in the library and "
       L"inserts them as citations"},
      {2,
       L"RefloomFormatBibliography\rUpdate Citations and Bibliography\rPenwise\rFormats the "
       L"document's citations and bibliography"},
      {3, L"RefloomGoToRefloom\rGo to Refloom\rPenwise\rBrings Refloom to the front"},
      {4,
       L"RefloomInsertSelectedCitations\rInsert Selected Citations\rPenwise\rInserts the "
       L"references selected in Refloom"},
      {5,
       L"RefloomEditCitations\rEdit and Manage Citations\rPenwise\rEdits the citations of the "
       L"document"},
      {6, L"RefloomInsertNote\rInsert Note\rPenwise\rInserts a note as a citation"},
      {7,
       L"RefloomEditLibraryReferences\rEdit Library References\rPenwise\rOpens the cited "
       L"references in Refloom"},
      {8,
       L"RefloomUnformatCitations\rUnformat Citations\rPenwise\rTurns citations back into "
       L"temporary citations"},
      {9,
       L"RefloomRemoveFieldCodes\rConvert to Plain Text\rPenwise\rMakes a copy of the document "
       L"without field codes"},
      {10,
       L"RefloomExportEmbeddedLibrary\rExport to Refloom\rPenwise\rExports the references embedded "
       L"in the document to a library"},
      {11, L"RefloomInsertFigure\rInsert Figure\rPenwise\rInserts a figure from the library"},
      {12,
       L"RefloomJournalMatching\rJournal Matching\rPenwise\rFinds journals that suit the document"},
      {13, L"RefloomPreferences\rPreferences\rPenwise\rOpens the add-in's preferences"},
      {14, L"RefloomHelp\rHelp\rPenwise\rOpens the add-in's help"},
      {15, L"RefloomWord\rGo to Word\rPenwise\rBrings the word processor to the front"},
      {16,
       L"RefloomOnlineFindCitations\rFind Citations\rPenwise\rFinds references in the online "
       L"library and inserts them"},
      {17, L"RefloomOnlineGoTo\rGo to Refloom Online\rPenwise\rOpens the online library"},
      {18,
       L"RefloomOnlineFormatBibliography\rUpdate Citations and Bibliography\rPenwise\rFormats the "
       L"document's citations and bibliography"},
      {19,
       L"RefloomOnlineEditCitations\rEdit and Manage Citations\rPenwise\rEdits the citations of "
       L"the document"},
      {21,
       L"RefloomOnlineEditLibraryReferences\rEdit Library References\rPenwise\rOpens the cited "
       L"references in the online library"},
      {22,
       L"RefloomOnlineUnformatCitations\rUnformat Citations\rPenwise\rTurns citations back into "
       L"temporary citations"},
      {23,
       L"RefloomOnlineRemoveFieldCodes\rConvert to Plain Text\rPenwise\rMakes a copy of the "
       L"document without field codes"},
      {24,
       L"RefloomOnlineExportEmbeddedLibrary\rExport to Refloom Online\rPenwise\rExports the "
       L"references embedded in the document"},
      {26, L"RefloomOnlinePreferences\rPreferences\rPenwise\rOpens the add-in's preferences"},
      {27, L"RefloomOnlineHelp\rHelp\rPenwise\rOpens the add-in's help"},
      {32,
       L"RefloomUpdateCitations\rUpdate Citations\rPenwise\rUpdates the citations and "
       L"bibliography"},
      {33,
       L"RefloomOnlineUpdateCitations\rUpdate Citations\rPenwise\rUpdates the citations and "
       L"bibliography"},
      {40,
       L"RefloomToggleCategorizeReferences\rCategorize References\rPenwise\rTurns categorized "
       L"references on or off"},
      {41,
       L"RefloomCategorizeReferences\rConfigure Categories\rPenwise\rSets up the reference "
       L"categories"},
      {42,
       L"RefloomToggleInstantFormatting\rInstant Formatting\rPenwise\rTurns instant formatting on "
       L"or off"},
      {43,
       L"RefloomInstantFormattingSettings\rConfigure Instant Formatting\rPenwise\rSets up instant "
       L"formatting"},
      {22000, L"No references match the search."},
      {22006, L"Finding temporary citations\u2026"},
      {22007, L"Inserting citations\u2026"},
      {22008, L"Resolving temporary citations\u2026"},
      {22015, L"Formatting the bibliography\u2026"},
      {22019, L"All References"},
      {22020, L"Unassigned References"},
      {22021, L"Primary Sources"},
      {22022, L"Secondary Sources"},
      {22032,
       L"%ls cannot be formatted because it is no longer open.  Please choose another "
       L"document."},
      {22033, L"There is no document to work on.\r\rOpen or create a document first."},
      {22035, L"Citations cannot be inserted into the bibliography."},
      {22036,
       L"Citations can be inserted only into the main text, footnotes, endnotes or text "
       L"boxes."},
      {22041, L"There are no citations to insert.\r\rSelect references in Refloom first."},
      {22042, L"The document has no citations to edit."},
      {22043, L"An unknown error occurred."},
      {22044, L"This is a master document.\r\rIts field codes will be removed for good."},
      {22045,
       L"A copy of the document will be made without field codes.\r\rThe document itself "
       L"keeps them."},
      {22046, L"The left and right delimiter cannot be blank and must be unique."},
      {22047, L"The output style \u201c%ls\u201d cannot be found."},
      {22048, L"The document has no citations, bibliography or figures to convert."},
      {22049,
       L"The document has not been saved.\r\rSave it first to keep a copy with its field "
       L"codes, or remove them from the document itself."},
      {22050,
       L"The document's file cannot be found.\r\rIts field codes will be removed in the "
       L"document itself."},
      {22051, L"There are no library references to edit."},
      {22052,
       L"More than %d references are selected.\r\rOnly the first %d will be inserted. "
       L"Continue?"},
      {22053, L"The document has no citations."},
      {22054, L"The references could not be transferred."},
      {22055, L"The insertion point is inside a citation."},
      {22056, L"Citations cannot be inserted here: the insertion point overlaps a field."},
      {22058, L"The references embedded in the document were exported."},
      {22059, L"The references embedded in the document were imported."},
      {22060, L"A citation can hold at most %d references."},
      {22061, L"Citations cannot be inserted in this view of the document."},
      {22064, L"The document has no citations to match journals with."},
      {22065, L"Citations cannot be inserted into a plain-text content control."},
      {22066, L"Citations cannot be inserted into a locked content control."},
      {22068,
       L"The formatted citations could not be written: the document changed while they "
       L"were made.\r\rUpdate the citations again."},
      {22069,
       L"Refloom did not send the formatted citations.\r\rThe document still needs an "
       L"update."},
      {22080, L"Collecting citations\u2026"},
      {22081, L"Unformatting citations\u2026"},
      {22082, L"Removing the bibliography\u2026"},
      {22993, L"Insert Citation"},
      {22994, L"Edit Citations"},
      {22995, L"Insert Selected Citations"},
      {22996, L"Insert Note"},
      {22997, L"Convert to Plain Text"},
      {22998, L"Insert Figure"},
      {22999, L"Format Figures"},
      {23000, L"Import Embedded Library"},
      {23001, L"Convert Temporary Citations"},
      {23002, L"Unformat Citations"},
      {23003, L"Format Bibliography"},
      {25025, L"Type a search to find references"},
      {25026, L"No references match \u201c%@\u201d"},
  };
  return texts;
}

int& AlertSounds() {
  static int count = 0;
  return count;
}

CString& CommandArgumentText() {
  static CString text;
  return text;
}

}  // namespace

// Looks in the string table, then in the built-in map, and as a last resort returns the number
// itself: 20, which the map lacks, comes back as the text "20" when the table has no entry for it
// either.
CString LoadCommandString(unsigned id) {
  std::wstring text;
  if (CAddinStringTable::Find(id, &text)) return CString(std::wstring_view(text));
  auto it = CommandFallbackTexts().find(id);
  if (it != CommandFallbackTexts().end()) return CString(it->second);
  return CString(std::wstring_view(std::to_wstring(id)));
}

// Suits only texts whose placeholders are integers; one with %ls has to be formatted by its
// caller, as GetFigureLayout does. A text with a single %d ignores b, because surplus arguments
// are evaluated and dropped. The result has to fit 512 wide characters, terminator included.
CString FormatCommandString(unsigned id, int a, int b) {
  const CString pattern = LoadCommandString(id);
  wchar_t text[512];
  std::swprintf(text, 512, std::wstring(pattern.View()).c_str(), a, b);
  return CString(text);
}

int ShowMessage(unsigned id, unsigned type) {
  const CString text = LoadCommandString(id);
  return AfxMessageBox(text.View().data(), type);
}

// Leaves the command by throwing the user exception. The loop after it is not meant to be reached:
// it keeps control from coming back to callers such as ValidateRefloom, which rely on a failed
// check not returning.
void EndCommand() {
  AfxThrowUserException();
  for (;;) {
  }
}

// The text is shown before the throw because ReportCurrentException says nothing for a user
// exception. The throw unwinds the caller's stack, so scope guards it has already opened are
// released.
void FailCommand(unsigned messageID) {
  ShowMessage(messageID);
  EndCommand();
}

void PlayAlertSound() {
  ++AlertSounds();
  std::fputc('\a', stderr);
}

int AlertSoundCount() {
  return AlertSounds();
}

CString CommandArgument() {
  // What the user gave the running ribbon command, else what a caller set.
  if (pf::word::Host* host = pf::word::Host::current(); host && !host->commandArgument().empty())
    return CString(std::wstring_view(pf::utf8ToWideReplacing(host->commandArgument())));
  // Reading does not clear the stored text: it stays until the next SetCommandArgument.
  return CommandArgumentText();
}

void SetCommandArgument(const CString& text) {
  CommandArgumentText() = text;
}

// Must be called from inside a catch block, as CallEntryPoint and RunGuarded do. The bare throw
// raises the exception being handled once more, so that the handlers below can sort it by type;
// with no exception in flight it would terminate the program.
void ReportCurrentException() {
  try {
    throw;
  } catch (CUserException* e) {
    // Handlers are tried in order, so the user exception is picked out ahead of the general one
    // and ends without a message. Both kinds arrive as pointers, and the handler that catches one
    // has to Delete it.
    e->Delete();
  } catch (MacMFC::CException* e) {
    e->ReportError();
    e->Delete();
  } catch (const pf::word::com::Error& e) {
    // The error's message, then its description when it has one.
    wchar_t message[96];
    // %08X pads the code to eight hexadecimal digits, so 5 reads 0x00000005.
    std::swprintf(message, 96, L"The word processor reported the error 0x%08X.",
                  static_cast<unsigned>(e.code()));
    std::wstring text = message;
    const std::string description = e.what();
    if (!description.empty()) text += L"\r\r" + pf::utf8ToWideReplacing(description);
    AfxMessageBox(text.c_str(), 0);
  } catch (const CSoapException& e) {
    // A call of the online source failed; a cancelled call is the user's own doing.
    if (e.GetErrorCode() == SoapError::kCancelled) return;
    const std::wstring text = e.GetErrorMessage();
    if (text.empty())
      ShowMessage(kMsgUnknownError);
    else
      AfxMessageBox(text.c_str(), 0);
  } catch (short code) {
    // Only a thrown short arrives here: handlers make no integer conversions, so a thrown int goes
    // on to the last handler.
    wchar_t text[64];
    std::swprintf(text, 64, L"A error occurred. ID = %d", static_cast<int>(code));
    AfxMessageBox(text, 0);
  } catch (...) {
    Common::LogCaught();
    ShowMessage(kMsgUnknownError);
  }
}

// False means that fn was left by an exception, a cancelled command included. Unlike
// CallEntryPoint, this neither checks the document nor touches the recursion count.
bool RunGuarded(const std::function<void()>& fn) {
  try {
    fn();
    return true;
  } catch (...) {
    ReportCurrentException();
    return false;
  }
}

// Returns 1 only when the command ran to its end. A document that cannot be edited, a command
// already running and a command left by an exception all give 0.
int CallEntryPoint(const IServer::Factory& factory, const Command& command) {
  bool editable = false;
  try {
    // The check asks the word processor and may throw; a throw is logged and counts as not
    // editable, so the command does not start.
    editable = isEditableDocument();
  } catch (...) {
    Common::LogCaught();
    editable = false;
  }
  if (!editable) return 0;
  // The old value decides. The first command sees 0 and leaves the count at 1; a nested call sees
  // 1, raises it to 2 and puts it back to 1 before returning. Each way out below has to undo this
  // increment exactly once, or later commands would be refused.
  const int level = WDRecurseCheck::m_gRecurseLevel++;
  if (level > 0) {
    // Another command is still running (its dialog is open, or it waits for the source).
    PlayAlertSound();
    --WDRecurseCheck::m_gRecurseLevel;
    return 0;
  }
  try {
    // Lives inside the try block, so it is destroyed before the count drops, whether the command
    // returns or throws.
    StCacheUnformattedSpec syntax;
    IServer::SetFactory(factory);
    command();
  } catch (...) {
    // Lowered before the report, so the count is already restored while a message is open, and
    // stays right even if reporting throws.
    --WDRecurseCheck::m_gRecurseLevel;
    ReportCurrentException();
    return 0;
  }
  --WDRecurseCheck::m_gRecurseLevel;
  return 1;
}

// ---- Word utilities.

bool isEditableDocument() {
  // No document, a read-only one and one with any protection type other than None all give false,
  // without a message.
  pf::word::DocumentPtr document = WordApp().activeDocumentOrNull();
  if (!document) return false;
  if (document->readOnly()) return false;
  return document->protectionType() == pf::word::Protection::None;
}

bool IsWordWindowListSafe() {
  // The stand-in has one document window per document and no floating palettes: the list
  // is safe while a document is open.
  return gWordApp != nullptr && gWordApp->activeDocumentOrNull() != nullptr;
}

bool EnableSmartTagSupport() {
  return false;
}

void WordXFixFlicker() {}

}  // namespace WT
