// Figures from the reference source and the document's embedded library: Insert Figure,
// Format Figures, and moving the records embedded in the citations into a library.
#include <cwchar>
#include <memory>
#include <string>
#include <vector>

#include "formats/wt/UnformattedSpec.h"
#include "mfc/AfxMessageBox.h"
#include "pf/word/Application.h"
#include "pf/word/Document.h"
#include "wordaddin/addin/src/CMDLSinkImp.h"
#include "wordaddin/addin/src/commands/CommandScopes.h"
#include "wordaddin/addin/src/commands/Commands.h"
#include "wordaddin/addin/src/commands/Dialogs.h"
#include "wordaddin/addin/src/commands/Ribbon.h"
#include "wordaddin/addin/src/dialogs/ExportLibraryDialog.h"
#include "wordaddin/addin/src/dialogs/SearchDialogs.h"
#include "wordaddin/document/AddinContext.h"
#include "wordaddin/document/FigureFields.h"
#include "wordaddin/document/FigureFormatting.h"
#include "wordaddin/document/FigureInsertion.h"
#include "wordaddin/document/ScopeGuards.h"

namespace WT {

namespace {

constexpr unsigned kMsgNoCitationsToExport = 22053;
constexpr unsigned kMsgImportRefused = 22054;
constexpr unsigned kMsgExported = 22058;
constexpr unsigned kMsgImported = 22059;
// Passed to AfxMessageBox as its third argument next to the invalid-style text; it is not loaded
// as a text here.
constexpr unsigned kHelpInvalidStyle = 22032;

// Never returns null: without a document the command ends in FailCommand, so callers use the
// result unchecked.
Ovalith::CBasePtr<IDocument> ActiveFigureModel() {
  auto document = IDocument::GetActiveDocument();
  if (!document) FailCommand(kMsgNoActiveDocument);
  return document;
}

// The layout a command starts from before the source fills it in.
FigureLayoutSpec InitialFigureLayout() {
  FigureLayoutSpec layout;
  layout.NumberPeriod = 1;
  layout.EndWithPeriod = 0;
  layout.InlineBlankLines = 2;
  layout.ListBlankLines = 2;
  layout.ListPageBreaks = 0;
  layout.FigurePlacement = 0;
  layout.FigureCaptionPosition = 1;
  return layout;
}

// Writes each citation's new record data into the document, in document order: only
// citations that were sent (those carrying record data) take a text, and an empty text
// leaves the citation's data as it was.
void WriteImportedRecords(IDocument* document, const ImportResult& result) {
  stDisableScreenUpdating screen(document);
  stDisableRevisionTracking tracking(document);
  stUndoRecord undo(kUndoImportLibrary);
  StCacheUnformattedSpec syntax;
  // Runs on across all fields and is not reset for each one. If the first field holds two
  // citations that were sent and the second holds one, they take texts 0, 1 and 2. A citation
  // skipped by the test below uses up no text; were that test to differ from the sink's, the texts
  // after it would land on the wrong citations.
  std::size_t next = 0;
  for (auto field = document->GetFirstCitation(&IDocument::IsOZCitationField); field;
       field = field->Next()) {
    std::vector<Citation> citations;
    if (!field->GetData(citations)) continue;
    bool changed = false;
    for (Citation& c : citations) {
      // The same citations the document-list sink sent.
      if (c.MDL.IsEmpty() || c.SharedGroups != 0) continue;
      if (next >= result.Libraries.size()) break;
      const CString& text = result.Libraries[next++];
      // The index has already moved on, so an empty text still uses up its place: with texts A,
      // empty, C, the third citation gets C and the second keeps its data.
      if (text.IsEmpty()) continue;
      c.MDL = text;
      changed = true;
    }
    // Fields without a new text are not rewritten. The false first argument goes with an empty
    // styled text; DoInsertCitations, which does supply a text, passes true.
    if (changed) field->Update(false, CStyledString(), true, citations);
  }
  document->UpdateLibraryKeyMap(result.LibraryKeys);
}

}  // namespace

// No server counts as no, so the button states built on this go false instead of failing.
bool CanInsertFigures() {
  auto server = IServer::CreateInstance();
  return server && server->ServesFigures();
}

bool CanExportCitations() {
  auto server = IServer::CreateInstance();
  return server && server->ImportsCitations();
}

bool GetInsertFigureEnabled() {
  return CanInsertFigures();
}
bool GetFormatFiguresEnabled() {
  return CanInsertFigures();
}
bool GetExportEmbeddedLibraryEnabled() {
  return CanExportCitations();
}

// Returns 1 when the server filled in the layout. It returns 0 when no server offers figures, when
// the setup dialog is declined or when the server has no layout to give; both callers then stop
// before changing any figure.
int GetFigureLayout(IDocument* document, FigureLayoutSpec& figureLayout) {
  std::unique_ptr<IServer> server = IServer::CreateInstance();
  if (!server || !server->ServesFigures()) return 0;
  LayoutSpec layout = document->GetLayoutSpec();
  if (!server->ValidateStyle(layout.Style)) {
    const CString pattern = LoadCommandString(kMsgInvalidStyle);
    wchar_t text[512];
    // The style is a wide string, hence %ls in the message. Both temporary strings live until the
    // call ends, so their pointers stay valid for it.
    std::swprintf(text, 512, std::wstring(pattern.View()).c_str(),
                  std::wstring(layout.Style.View()).c_str());
    AfxMessageBox(text, MessageBoxOK, kHelpInvalidStyle);
    InstantFormatSpec instant = document->GetInstantFormatSpec();
    UnformattedSpec syntax(false);
    if (!DoBibiographySetupDlg(layout, syntax, instant, document->GetLibrariesSpec())) {
      // Declining the dialog drops the layout and the delimiters, but the instant formatting
      // settings are stored either way.
      document->UpdateInstantFormatSpec(instant);
      return 0;
    }
    document->UpdateLayoutSpec(layout);
    document->UpdateInstantFormatSpec(instant);
    server->SetDelimiterPrefs(syntax.m_openDelimiter, syntax.m_closeDelimiter);
    RefreshOutputStyle();
  }
  // The style is the document's own valid one or the one that the dialog left in layout.
  return server->GetFigureLayout(layout.Style, figureLayout) ? 1 : 0;
}

void DoInsertFigure() {
  ValidateActiveDocument();
  ValidateInsertPoint(true);
  ValidateRefloom();
  WTSuspendBackgroundTasks suspend;
  auto document = ActiveFigureModel();
  {
    // This server is used for the checks alone and released before the dialog opens.
    std::unique_ptr<IServer> server = IServer::CreateInstance();
    if (!server || !server->ServesFigures() || !ValidateOpenLibraries(server.get())) return;
  }
  CocoaDialogs::CFigureSearchDlg dialog;
  dialog.SetSearchText(GetQueryFromSelection());
  if (dialog.DoModal() != 1001) return;
  FigureLayoutSpec layout = InitialFigureLayout();
  // Comes before the guards below because it may show a message and the setup dialog, which should
  // not happen with screen updating off or inside the undo record.
  if (GetFigureLayout(document.get(), layout) == 0) return;
  stWordWaitCursor wait;
  stDisableScreenUpdating screen(document.get());
  stDisableRevisionTracking tracking(document.get());
  stUndoRecord undo(kUndoInsertFigure);
  StLockLinkedFigures locked(document.get());
  // Inserting and then formatting share one undo record, so the user can take both back in one
  // step.
  DoInsertFigures(document.get(), dialog.Figures(), layout, false);
  FormatFigures(document.get(), layout, false);
}

// Does not check the insertion point, unlike DoInsertFigure, because nothing is placed at the
// selection.
void DoFormatFigures() {
  ValidateActiveDocument();
  ValidateRefloom();
  WTSuspendBackgroundTasks suspend;
  auto document = ActiveFigureModel();
  FigureLayoutSpec layout = InitialFigureLayout();
  if (GetFigureLayout(document.get(), layout) == 0) return;
  stWordWaitCursor wait;
  stDisableRevisionTracking tracking(document.get());
  stUndoRecord undo(kUndoFormatFigures);
  StLockLinkedFigures locked(document.get());
  FormatFigures(document.get(), layout, true);
}

namespace {
// The order and number of these citations matter: DoExportCitations compares the number with the
// texts that come back, and WriteImportedRecords pairs the two by position.
std::vector<Citation> DocumentCitations() {
  auto document = ActiveFigureModel();
  CMDLSinkImp sink(document->GetWordDocument());
  return sink.GetCitations();
}
}  // namespace

void DoExportEmbeddedLibrary() {
  ValidateActiveDocument();
  ImportResult result;
  DoExportCitations(CocoaDialogs::CExportMdlDlg::kExport, DocumentCitations(), &result);
}

void DoImportEmbeddedLibrary() {
  ImportResult result;
  DoExportCitations(CocoaDialogs::CExportMdlDlg::kImport, DocumentCitations(), &result);
}

// Sends the citations to the server and, when result is not null, writes the returned record data
// into the document. With a null result the document is left as it is. An importType other than
// kImport is treated as kExport.
void DoExportCitations(int importType, const std::vector<Citation>& citations,
                       ImportResult* result) {
  ValidateActiveDocument();
  ValidateInsertPoint(false);
  WTSuspendBackgroundTasks suspend;
  const auto type = importType == CocoaDialogs::CExportMdlDlg::kImport
                        ? CocoaDialogs::CExportMdlDlg::kImport
                        : CocoaDialogs::CExportMdlDlg::kExport;
  if (citations.empty()) FailCommand(kMsgNoCitationsToExport);
  std::unique_ptr<IServer> server = IServer::CreateInstance();
  if (!server || !server->ImportsCitations()) FailCommand(kMsgImportRefused);
  CocoaDialogs::CExportMdlDlg dialog(type);
  // The online source takes the records into its one library: nothing to choose.
  if (GetActiveServerID() != 1 && dialog.DoModal() != CocoaDialogs::kDialogOK) return;
  if (!server->ImportCitations(dialog.m_choice, dialog.m_libraryPath, citations, result))
    FailCommand(kMsgImportRefused);
  if (result != nullptr) {
    // Texts that do not pair with the citations sent cannot be placed: the transfer did
    // not come back whole, which the user is told instead of a success.
    if (result->Libraries.size() != citations.size()) FailCommand(kMsgImportRefused);
    auto document = ActiveFigureModel();
    WriteImportedRecords(document.get(), *result);
  }
  ShowMessage(type == CocoaDialogs::CExportMdlDlg::kImport ? kMsgImported : kMsgExported,
              MessageBoxOK);
}

}  // namespace WT
