/*
 * Runs the commands that set how citations and the bibliography look: scans, output style,
 * categories, instant formatting and the display form of a single citation. A command that changes
 * a setting copies a spec out of the active document, edits the copy and stores it with an Update
 * call; until then the document keeps its old values. DoScanFormat then applies the stored layout
 * where the output depends on it. The getters skip validation and return a fallback, so they can
 * be called with no document open.
 */
#include "formats/wt/AddinPrefs.h"
#include "pf/TextConversion.h"
#include "pf/word/Application.h"
#include "pf/word/ComError.h"
#include "wordaddin/addin/src/commands/CommandScopes.h"
#include "wordaddin/addin/src/commands/Commands.h"
#include "wordaddin/addin/src/commands/Dialogs.h"
#include "wordaddin/addin/src/commands/Ribbon.h"
#include "wordaddin/addin/src/dialogs/CategoriesDialog.h"
#include "wordaddin/addin/src/dialogs/FormatBibliographyDialog.h"
#include "wordaddin/addin/src/dialogs/RetractionAlertDialog.h"
#include "wordaddin/document/AddinContext.h"
#include "wordaddin/document/ScopeGuards.h"

namespace WT {

namespace {

// Callers use the result without a null check, so this relies on FailCommand not returning.
Ovalith::CBasePtr<IDocument> ActiveModel() {
  auto document = IDocument::GetActiveDocument();
  if (!document) FailCommand(kMsgNoActiveDocument);
  return document;
}

// The display forms of one citation: exclude author, exclude year, author-year, hidden.
constexpr int kDisplayForms[6][4] = {{0, 0, 0, 0}, {0, 0, 1, 0}, {1, 0, 0, 0},
                                     {0, 1, 0, 0}, {1, 1, 0, 0}, {0, 0, 0, 1}};

// The one selected citation with one reference, changed by change; nothing otherwise.
void ChangeSelectedCitation(const std::function<void(Citation&)>& change) {
  ValidateActiveDocument();
  WTSuspendBackgroundTasks suspend;
  auto document = ActiveModel();
  // Declared after the document pointer so that it is destroyed first, while the document it was
  // given is still held.
  stDisableRevisionTracking tracking(document.get());
  auto field = GetSelectedCitation(document.get());
  if (!field) return;
  std::vector<Citation> citations;
  field->GetData(citations);
  // A field that groups several citations is left alone, since nothing here tells which of them is
  // meant.
  if (citations.size() != 1) return;
  {
    // The block ends this guard before the scan below, while the revision tracking guard stays in
    // force through it.
    stDisableScreenUpdating screen(document.get());
    change(citations.front());
    field->Update(true, CStyledString(), true, citations);
  }
  DoScanFormat(document.get(), document->GetLayoutSpec(), true, true);
}

}  // namespace

void DoFormatBibliography() {
  ValidateActiveDocument();
  ValidateRefloom();
  WTSuspendBackgroundTasks suspend;
  auto document = ActiveModel();
  DoScanFormat(document.get(), document->GetLayoutSpec(), true, true);
}

void DoFormatBibliographyWithStyle(const CString& style) {
  ValidateActiveDocument();
  ValidateRefloom();
  WTSuspendBackgroundTasks suspend;
  auto document = ActiveModel();
  LayoutSpec layout = document->GetLayoutSpec();
  layout.Style = style;
  document->UpdateLayoutSpec(layout);
  DoScanFormat(document.get(), document->GetLayoutSpec(), false, true);
}

// Falls back to the default style when there is no word processor, no active document, or one that
// is not marked as a Penwise document.
CString GetCurrentStyle() {
  if (gWordApp != nullptr) {
    if (auto document = IDocument::GetActiveDocument(); document && document->IsPenwiseDocument())
      return document->GetLayoutSpec().Style;
  }
  return GetDefaultOutputStyle();
}

void DoShowBibliographySettingsDlg() {
  ValidateActiveDocument();
  ValidateRefloom();
  WTSuspendBackgroundTasks suspend;
  auto document = ActiveModel();
  LayoutSpec layout = document->GetLayoutSpec();
  InstantFormatSpec instant = document->GetInstantFormatSpec();
  const LibrariesUsedSpec libraries = document->GetLibrariesSpec();
  UnformattedSpec syntax(false);
  // When the dialog returns false, the instant formatting spec is still stored, but layout and
  // delimiters are dropped.
  if (!DoBibiographySetupDlg(layout, syntax, instant, libraries)) {
    document->UpdateInstantFormatSpec(instant);
    return;
  }
  WordApp().screenRefresh();
  // Looks the active document up again after the modal dialog instead of relying on the earlier
  // pointer.
  document = ActiveModel();
  // Must be compared before UpdateLayoutSpec; afterwards the stored style would already be the new
  // one and no change would show.
  const bool styleChanged = document->GetLayoutSpec().Style != layout.Style;
  document->UpdateLayoutSpec(layout);
  document->UpdateInstantFormatSpec(instant);
  if (auto server = IServer::CreateInstance())
    server->SetDelimiterPrefs(syntax.m_openDelimiter, syntax.m_closeDelimiter);
  RefreshOutputStyle();
  DoScanFormat(document.get(), layout, true, styleChanged);
}

bool DoSelectStyleDlg() {
  pf::Ref<CocoaDialogs::StyleBrowserDialogController> browser =
      CocoaDialogs::StyleBrowserDialogController::initFromNib();
  const int answer = browser->DoModal();
  const CString chosen = CocoaDialogs::ToMFCString(browser->selectedStyle());
  // Confirming with no style selected counts as a cancel, so an empty name never replaces the
  // document's style.
  const bool ok = answer == CocoaDialogs::kDialogOK && !chosen.IsEmpty();
  if (ok) {
    auto document = ActiveModel();
    LayoutSpec layout = document->GetLayoutSpec();
    layout.Style = chosen;
    document->UpdateLayoutSpec(layout);
    // GetCurrentStyle reads a document's own style only when it carries this mark.
    document->SetPenwiseDocument();
  }
  // Runs after a cancel too. No scan follows here; the return value tells the caller whether a
  // style was stored.
  RefreshOutputStyle();
  return ok;
}

void DoOZToggleCategorizeReferences() {
  ValidateActiveDocument();
  ValidateRefloom();
  auto document = ActiveModel();
  LayoutSpec layout = document->GetLayoutSpec();
  layout.EnableBibliographyCategories = layout.EnableBibliographyCategories != 0 ? 0 : 1;
  // Runs only when categories are being switched on, so groups the document already has are not
  // replaced.
  if (layout.EnableBibliographyCategories != 0 && !document->HasCustomReferenceGroups()) {
    // The document takes categories of its own: its default ones, else the two built-in.
    std::shared_ptr<CocoaDialogs::CEmbeddedLibraryDatabase> database =
        CocoaDialogs::CEmbeddedLibraryDatabase::Create();
    database->LoadEmbeddedLibrary(document.get());
    database->LoadReferenceGroups(document.get());
    (void)database->StoreReferenceGroups(document.get());
  }
  document->UpdateLayoutSpec(layout);
  DoScanFormat(document.get(), document->GetLayoutSpec(), false, false);
}

bool DoOZGetToggleCategorizeReferences() {
  if (gWordApp == nullptr) return false;
  auto document = IDocument::GetActiveDocument();
  // A document with no layout spec of its own reports categories as off.
  if (!document || !document->HasLayoutSpec()) return false;
  return document->GetLayoutSpec().EnableBibliographyCategories != 0;
}

void DoOZConfigureReferenceCategoriesDlg() {
  ValidateActiveDocument();
  ValidateRefloom();
  WTSuspendBackgroundTasks suspend;
  auto document = ActiveModel();
  if (!CocoaDialogs::DoConfigureReferenceCategoriesDlg(document.get())) return;
  LayoutSpec layout = document->GetLayoutSpec();
  // Accepting the dialog also switches categories on, as the edited groups would otherwise not be
  // used by the scan.
  if (layout.EnableBibliographyCategories == 0) {
    layout.EnableBibliographyCategories = 1;
    document->UpdateLayoutSpec(layout);
  }
  DoScanFormat(document.get(), document->GetLayoutSpec(), false, false);
}

void DoOZToggleInstantFormatting() {
  ValidateActiveDocument();
  // Suspended formatting counts as off here. With Enabled 1 and Suspended 1, wasOn is false, so
  // the toggle stores 1 and 0 and formatting resumes rather than being switched off.
  const bool wasOn = DoOZGetInstantFormatting();
  auto document = ActiveModel();
  InstantFormatSpec spec = document->GetInstantFormatSpec();
  spec.Enabled = wasOn ? 0 : 1;
  spec.Suspended = 0;
  document->UpdateInstantFormatSpec(spec);
  // Stores the layout that GetLayoutSpec supplies, so that the document has a spec of its own from
  // here on.
  if (!document->HasLayoutSpec()) {
    const LayoutSpec layout = document->GetLayoutSpec();
    document->UpdateLayoutSpec(layout);
  }
  // Only switching on formats the document at once; switching off leaves the existing output as it
  // is.
  if (!wasOn) DoFormatBibliography();
  UpdateRibbonControls();
}

bool DoOZGetInstantFormatting() {
  if (gWordApp == nullptr) return false;
  auto document = IDocument::GetActiveDocument();
  if (!document || !document->IsPenwiseDocument()) return false;
  const InstantFormatSpec& spec = document->GetInstantFormatSpec();
  return spec.Enabled != 0 && spec.Suspended == 0;
}

void DoOZConfigureInstantFormattingDlg() {
  ValidateActiveDocument();
  auto document = ActiveModel();
  InstantFormatSpec spec = document->GetInstantFormatSpec();
  CocoaDialogs::CInstantFormatPrefsDlg dialog;
  dialog.m_scanUnformatted = spec.ScanUnformatted;
  dialog.m_scanChanges = spec.ScanChanges;
  // The interval comes from the add-in's preferences, while the two scan flags belong to the
  // document.
  dialog.m_scanInterval = static_cast<int>(OZPrefs().ScanInterval);
  if (dialog.DoModal() != CocoaDialogs::kDialogOK) return;
  spec.ScanUnformatted = dialog.m_scanUnformatted;
  spec.ScanChanges = dialog.m_scanChanges;
  document->UpdateInstantFormatSpec(spec);
  // An unchanged interval is neither written nor announced, so OnChangeFullScanDelay is called
  // only for a real change.
  if (dialog.m_scanInterval != static_cast<int>(OZPrefs().ScanInterval)) {
    OZPrefs().ScanInterval = dialog.m_scanInterval;
    if (gAddinState != nullptr) gAddinState->OnChangeFullScanDelay(OZPrefs().ScanInterval);
  }
}

void DoSetFormatting(int item) {
  // The bounds match the six rows of kDisplayForms; another value would index outside the table.
  if (item < 0 || item > 5) return;
  // Overwrites all four flags, so forms replace each other instead of adding up. Item 3 after item
  // 2 gives ExcludeAuth 0 and ExcludeYear 1; excluding both takes item 4.
  ChangeSelectedCitation([item](Citation& c) {
    c.ExcludeAuth = kDisplayForms[item][0];
    c.ExcludeYear = kDisplayForms[item][1];
    c.AuthorYear = kDisplayForms[item][2];
    c.Hidden = kDisplayForms[item][3];
  });
}

void DoOZDefaultFormat() {
  DoSetFormatting(0);
}
void DoOZAuthorYearFormat() {
  DoSetFormatting(1);
}
void DoOZExcludeAuthor() {
  DoSetFormatting(2);
}
void DoOZExcludeYear() {
  DoSetFormatting(3);
}
void DoOZExcludeAuthorYear() {
  DoSetFormatting(4);
}
void DoOZShowOnlyInBibliography() {
  DoSetFormatting(5);
}

void DoOZWExcludeAuthor() {
  // Flips this flag alone and keeps the other three, unlike DoOZExcludeAuthor, which sets a whole
  // form.
  ChangeSelectedCitation([](Citation& c) { c.ExcludeAuth = c.ExcludeAuth != 0 ? 0 : 1; });
}

void DoOZWExcludeYear() {
  ChangeSelectedCitation([](Citation& c) { c.ExcludeYear = c.ExcludeYear != 0 ? 0 : 1; });
}

void DoGotoRefloom() {
  if (auto server = IServer::CreateInstance()) server->ActivateApp();
}

void DoDialogHelp(unsigned helpID) {
  if (auto server = IServer::CreateInstance())
    server->Help(static_cast<std::int32_t>(helpID | 0x20000u));
}

void DoRetractionAlertDlg() {
  auto document = IDocument::GetActiveDocument();
  if (!document || !document->HasRetractedReferences()) return;
  CocoaDialogs::CRetractionAlertDlg dialog(document->GetRetractedReferences());
  (void)dialog.DoModal();
}

}  // namespace WT
