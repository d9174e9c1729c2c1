/*
 * Handles menu commands, file drops and closing for the window that edits one reference. An action
 * arrives through the table in classMethods, after validateMenuItem has decided whether its item
 * is enabled. The work then goes to the controller, its table of field rows, the PDF tab, the term
 * list helper or the library document. The controller and the library are held weakly and set by
 * setController_document, which must run before the commands can do anything. Code that changes
 * the reference marks both the controller and the window as edited, and clears the undo steps
 * where they no longer fit the rows.
 */
#include "app/references/Window/Document/OZReferenceWindow.h"

#include <filesystem>
#include <stdexcept>

#include "HVServices/FieldIds.h"
#include "HVServices/IDatabase.h"
#include "HVServices/IString.h"
#include "app/core/Application/MessageWords.h"
#include "app/core/Common/Text/LocalString.h"
#include "app/core/Window/FontBroadcastingTV.h"
#include "app/core/Window/MainMenuNib.h"
#include "app/core/Window/OZBasicAlert.h"
#include "app/core/Window/OZLinkOpener.h"
#include "app/core/Window/OZURL.h"
#include "app/pdfview/Window/PDFContainerController.h"
#include "app/pdfview/Window/PDFViewerWindow.h"
#include "app/references/FindFullText/CFindFullTextTasks.h"
#include "app/references/SharedRecords/CImageFieldHelper.h"
#include "app/references/SharedRecords/CPdfFieldHelper.h"
#include "app/references/Window/Dialogs/PageSetupController.h"
#include "app/references/Window/Document/ReferenceWindowController.h"
#include "app/references/Window/Document/SpellingPanelController.h"
#include "app/references/Window/Fields/OZRefItemTable.h"
#include "app/references/Window/Fields/OZRefPdfLinksCell.h"
#include "foundation/Common/Preferences.h"
#include "foundation/Common/TextRule.h"
#include "pf/MethodTable.h"
#include "pf/NotificationCenter.h"
#include "pf/print/PrintOperation.h"
#include "pf/ui/Application.h"
#include "pf/ui/Button.h"
#include "pf/ui/Image.h"
#include "pf/ui/Menu.h"
#include "pf/ui/PopUpButton.h"
#include "pf/ui/UndoManager.h"

namespace {

using Common::localized;

// Posted once the window has its controller and again after it has closed.
constexpr const char* kQuickEditPermissions = "REFLOOM_QUICKEDIT_REC_PERMISSIONS";

// Whether the row of a field holds text.
bool refWindowRowHasText(OZRefItemTable* table, std::int64_t row) {
  // A negative row means that the reference shows no such field, so callers can pass the result of
  // urlFieldIsAt or imageFieldIsAt straight in.
  if (!table || row < 0) return false;
  const pf::AttributedString* text =
      table->getAttributedContentsForRow(static_cast<std::int32_t>(row));
  return text && text->length() > 0;
}

// The commands of the PDF tab that the window passes on to it.
constexpr const char* kPdfTabCommands[] = {
    "onPDFNextPage:",
    "onPDFPrevPage:",
    "onPDFJumpPage:",
    "onPDFZoom:",
    "onPDFFind:",
    "onPDFDecreaseMagnification:",
    "onPDFIncreaseMagnification:",
    "onPDFRotateClockwise:",
    "onPDFRotateCounterClockwise:",
    "onPDFFindNext:",
    "onPDFFindPrev:",
    "onUpdateEditCopy:",
    "onAddHighlight:",
    "onAddNote:",
    "onUpdateShowAnnotations:",
    "onUpdateHideAnnotations:",
    "onUpdateDeleteNote:",
    "onToggleReadingBar:",
    "changePDFNavView:",
    "onPDFSave:",
    "onAttachPDF:",
    "onPDFRemove:",
    "onPDFEmail:",
    "onPDFPrint:",
};

// Keep the list in step with the forwardToPdfPane entries in classMethods. A command that is in
// that table but not in the list would fall through to the end of validateSelector and be enabled
// even with no PDF open.
bool isPdfTabCommand(const std::string& name) {
  for (const char* command : kPdfTabCommands)
    if (name == command) return true;
  return false;
}

}  // namespace

// The observers capture this, so they must not outlive the window. close() removes them too; this
// covers a window destroyed without having been closed that way.
OZReferenceWindow::~OZReferenceWindow() {
  pf::NotificationCenter::defaultCenter().removeObserver(this);
}

void OZReferenceWindow::setController_document(ReferenceWindowController* controller,
                                               pf::Document* document) {
  m_myController = pf::Weak<ReferenceWindowController>(controller);
  m_myParentDocument = pf::Weak<pf::Document>(document);
  m_termListFieldHelper.setController_document(controller, document);
  auto& nc = pf::NotificationCenter::defaultCenter();
  // Removing first makes a second call harmless: without it each notice would rebuild the rows
  // twice.
  nc.removeObserver(this);
  // What the rows show changed: they are rebuilt, the edits kept.
  nc.addObserver(this, FontBroadcastingTV::kPrefsChange, pf::Value(),
                 [this](const pf::Notification&) {
                   if (ReferenceWindowController* c = myController()) c->rebuildKeepingEdits(true);
                 });
  nc.addObserver(this, ReferenceWindowController::kShowFieldsChange, pf::Value(),
                 [this](const pf::Notification&) {
                   if (ReferenceWindowController* c = myController()) c->rebuildKeepingEdits(false);
                 });
  nc.post(kQuickEditPermissions);
}

// Opens the selected text of the current row or, with no usable selection, the first line of the
// URL field. If both are missing nothing happens.
void OZReferenceWindow::OnOpenLink(pf::Object*) {
  ReferenceWindowController* c = myController();
  OZRefItemTable* table = c ? c->masterView() : nullptr;
  if (!table) return;
  pf::String link;
  const std::int64_t selected = table->selectedRow();
  const pf::Range range = table->getRowSelectionRange(selected);
  const pf::AttributedString* text = nullptr;
  // The selection is checked against the row's present text, because a range that runs past the
  // end cannot be cut out. With a location of 10 and a length of 5 the text needs at least 15
  // units.
  if (range.location != pf::Range::NotFound && range.length > 0 &&
      (text = table->getAttributedContentsForRow(static_cast<std::int32_t>(selected))) &&
      range.location + range.length <= text->length()) {
    link = text->string().substring(range.location, range.length);
  } else if (const std::int64_t url = table->urlFieldIsAt(); url >= 0) {
    // The URL field holds one link a line: the first opens.
    if (const pf::AttributedString* urls =
            table->getAttributedContentsForRow(static_cast<std::int32_t>(url))) {
      const std::u16string& units = urls->string().units();
      // When there is no line break, find_first_of gives npos and substr takes the whole text.
      const auto end = units.find_first_of(u"\r\n");
      link = pf::String(units.substr(0, end));
    }
  }
  if (link.empty()) return;
  m_strURLField = link;
  // The folder beside the library has the library's name with the extension ".Data", so
  // "Papers.xyz" gives "Papers.Data". Without a database or a path it stays empty, and the link is
  // still handed on.
  std::filesystem::path data;
  if (Ovalith::CBasePtr<HVServices::IDatabase> db = c->myDatabase()) {
    Ovalith::CBasePtr<HVServices::IString> path;
    if (db->GetPath(path.Out()) == 0 && path && path->c_str()) {
      data = path->c_str();
      data.replace_extension(".Data");
    }
  }
  (void)OZLinkOpener::openLink(link.utf8().value_or(std::string()), data);
}

void OZReferenceWindow::OnOpenURLLink(pf::Object*) {
  ReferenceWindowController* c = myController();
  if (!c) return;
  // The link asks about the reference as the window shows it, unsaved edits included.
  if (OZRefItemTable* table = c->masterView()) {
    // The open field editors are committed first; otherwise the record taken from the table could
    // lack what was typed last. The result is a local copy, so asking for a link does not alter
    // the stored reference.
    table->commitRecordViews();
    OZRecord shown = table->getRecord();
    OZURL(&shown).DoOpenLink();
    return;
  }
  OZURL(c->currentRecord()).DoOpenLink();
}

// Decides by name whether a command can run now. The names are tested in turn and the first match
// answers; a name that matches nothing is enabled, so a new action that has conditions needs a
// line here.
bool OZReferenceWindow::validateSelector(const pf::Selector& action) {
  ReferenceWindowController* c = myController();
  const std::string& name = action.text();
  // True without a controller as well, which is why commands that need one test c besides.
  const bool writable = !c || !c->isLibraryReadOnly();
  OZRefItemTable* table = c ? c->masterView() : nullptr;
  if (name == "undo:") return undoManager()->canUndo();
  if (name == "redo:") return undoManager()->canRedo();
  if (name == "OnReferencesEmail:") return c && !c->recordID().empty();
  if (name == "OnFindFullText:") return writable && c && c->canFindFullText();
  if (name == "OnFindFullTextAuthenticate:") return CFindFullTextTasks::CanUseAuthenticate();
  if (name == "OnRenamePDFs:") return c && c->canRenamePdfs();
  if (name == "OnReferencesAttachFigure:" || name == "showGuessPanel:" || name == "OnRecordUpdate:")
    return writable;
  if (name == "OnReferencesConvertFigures:") return writable && canConvertFigures();
  if (name == "doOZRevert:") return isDocumentEdited();
  // The menu commands follow the state of the window's own buttons, so the two ways of moving
  // between references agree.
  if (name == "OnNextReference:")
    return c && c->nextRecordButton() && c->nextRecordButton()->isEnabled();
  if (name == "OnPreviousReference:")
    return c && c->prevRecordButton() && c->prevRecordButton()->isEnabled();
  if (name == "save:") return writable && c && c->recordChanged();
  if (name == "OnOpenLink:") return table && refWindowRowHasText(table, table->urlFieldIsAt());
  if (name == "OnOpenURLLink:") {
    // The preference converts to a plain pointer, which is tested for null and for an empty text:
    // without a resolver address the command is off.
    const wchar_t* resolver = Common::Preferences::strOpenURLPath;
    return c && resolver && *resolver;
  }
  if (name == "OnReferencesOpenFigure:")
    return table && refWindowRowHasText(table, table->imageFieldIsAt());
  // This class adds no action for either name, so the window does not offer them.
  if (name == "paste:" || name == "OnEditCopyFormatted:") return false;
  // The PDF tab's commands act on the tab wherever the keyboard is, as it validates them.
  if (isPdfTabCommand(name)) {
    Refloom::PDFContainerController* pane = c ? c->pdfController() : nullptr;
    return pane && pane->validateAction(action);
  }
  if (name == "OnOpenPDFWindow:") {
    Refloom::PDFContainerController* pane = c ? c->pdfController() : nullptr;
    return pane && pane->displayController()->hasDocument() && c->pdfViewerHost();
  }
  if (name == "OnChangeReadStatus:") return writable && c && !c->isInTrash();
  return true;
}

// Asks the library document about a command that it will carry out. A library that does not know
// the action refuses it; one that knows it but has no validateMenuItem: accepts it. A
// std::logic_error from the call counts as a refusal and does not escape into the menu code.
bool OZReferenceWindow::libraryValidates(pf::MenuItem& item) {
  pf::Document* library = parentDocument();
  if (!library || !library->respondsTo(item.action())) return false;
  if (!library->respondsTo(pf::Selector("validateMenuItem:"))) return true;
  try {
    return pf::invoke<bool, pf::MenuItem&>(*library, pf::Selector("validateMenuItem:"), item);
  } catch (const std::logic_error&) {
    return false;
  }
}

// One method serves all the PDF tab's actions. An action method is told only its sender, so the
// command's name has to be read from the menu item, and a sender of another kind does nothing. The
// tab is asked again before it acts, since its state may have changed since the menu was
// validated.
void OZReferenceWindow::forwardToPdfPane(pf::Object* sender) {
  // The sender is the menu item whose action names the command.
  auto* item = dynamic_cast<pf::MenuItem*>(sender);
  ReferenceWindowController* c = myController();
  Refloom::PDFContainerController* pane = c ? c->pdfController() : nullptr;
  if (!item || !pane || !pane->validateAction(item->action())) return;
  (void)pane->performAction(item->action(), pf::Value(pf::Ref<pf::Object>(sender)));
}

void OZReferenceWindow::OnOpenPDFWindow(pf::Object*) {
  ReferenceWindowController* c = myController();
  Refloom::PDFContainerController* pane = c ? c->pdfController() : nullptr;
  Refloom::PDFViewerHost* host = c ? c->pdfViewerHost() : nullptr;
  if (!pane || !host || !pane->displayController()->hasDocument()) return;
  const int at = pane->currentDocIdx();
  // The index is checked against the list of paths before use, as the tab may have no current
  // file.
  if (at < 0 || at >= int(pane->fullPaths().size())) return;
  // The tab's notes go into the file first, so that the window reads them.
  pane->saveIfChanged();
  (void)host->showPDFViewer_refID(
      std::filesystem::path(pane->fullPaths()[std::size_t(at)]).string(), c->recordID());
}

// Works like forwardToPdfPane, but for the commands that the library document carries out on
// behalf of this window.
void OZReferenceWindow::forwardToLibrary(pf::Object* sender) {
  // The sender is the menu item whose action names the command.
  auto* item = dynamic_cast<pf::MenuItem*>(sender);
  pf::Document* library = parentDocument();
  if (!item || !library || !libraryValidates(*item)) return;
  (void)library->performAction(item->action(), pf::Value(pf::Ref<pf::Object>(sender)));
}

// Finds the entry for this window in the Window menu by its title and compares addresses, so an
// item elsewhere that happens to have the same title is not mistaken for it. A missing menu bar or
// submenu gives false.
bool OZReferenceWindow::isMyWindowItem(const pf::MenuItem& item) const {
  pf::Menu* bar = pf::Application::shared().mainMenu();
  pf::MenuItem* windows = bar ? bar->itemWithTitle(Common::localized("Window")) : nullptr;
  pf::Menu* menu = windows ? windows->submenu() : nullptr;
  return menu && menu->itemWithTitle(title()) == &item;
}

bool OZReferenceWindow::validateMenuItem(pf::MenuItem& item) {
  // The window's own entry comes first, because its action is not one of the commands judged
  // below.
  if (isMyWindowItem(item)) return true;
  const std::string& name = item.action().text();
  // An optional without a value means that the helper does not know the item, and the next one is
  // asked. A value is final, even when it is false.
  if (const std::optional<bool> answer = validateByAlternateViewControllers(item)) return *answer;
  if (const std::optional<bool> answer = m_termListFieldHelper.validateMenuItem(item))
    return *answer;
  // The window names the step undo or redo would replay, enabled or not.
  if (name == "undo:" || name == "redo:")
    return pf::Window::validateMenuItem(item) && validateSelector(item.action());
  // The library does this work, but the window's own conditions hold as well: OnRecordUpdate:, for
  // one, is off in a read-only library whatever the document answers.
  if (name == "OnRecordUpdate:" || name == "OnReferencesViewSourceRecord:" ||
      name == "OnReferencesViewRelatedRecords:")
    return validateSelector(item.action()) && libraryValidates(item);
  return validateSelector(item.action());
}

// Stores the edits through the controller, which throws a std::int16_t when the store fails. The
// argument is true here and false in close(), where the result also decides whether the window may
// go.
void OZReferenceWindow::save(pf::Object*) {
  ReferenceWindowController* c = myController();
  if (!c) return;
  try {
    (void)c->saveIfChanged(true);
  } catch (std::int16_t) {
    // The failure is reported; the edits and their marks stay for another try.
  }
}

void OZReferenceWindow::doOZRevert(pf::Object*) {
  ReferenceWindowController* c = myController();
  if (!c) return;
  const long answer = OZBasicAlert(
      localized("Discard all changes to this reference?"),
      localized("Reverting will discard any unsaved changes and restore the most recently saved "
                "version."),
      localized("Revert"), localized("Cancel"), std::nullopt);
  // 1 stands for the first button, Revert. Any other answer leaves the edits alone.
  if (answer != 1) return;
  try {
    c->revertReference();
  } catch (std::int16_t) {
  }
}

void OZReferenceWindow::OnNextReference(pf::Object*) {
  // The button passed along tells the controller which way to go; the same method serves both
  // directions.
  if (ReferenceWindowController* c = myController()) c->doNextPrevRecord(c->nextRecordButton());
}

void OZReferenceWindow::OnPreviousReference(pf::Object*) {
  if (ReferenceWindowController* c = myController()) c->doNextPrevRecord(c->prevRecordButton());
}

// Like the commands that follow, this passes straight to the controller and does nothing when the
// controller is gone.
void OZReferenceWindow::OnReferencesEmail(pf::Object* sender) {
  if (ReferenceWindowController* c = myController()) c->OnReferencesEmail(sender);
}

void OZReferenceWindow::OnRenamePDFs(pf::Object* sender) {
  if (ReferenceWindowController* c = myController()) c->OnRenamePDFs(sender);
}

void OZReferenceWindow::OnFindFullText(pf::Object* sender) {
  if (ReferenceWindowController* c = myController()) c->OnFindFullText(sender);
}

void OZReferenceWindow::OnFindFullTextAuthenticate(pf::Object* sender) {
  if (ReferenceWindowController* c = myController()) c->OnFindFullTextAuthenticate(sender);
}

void OZReferenceWindow::OnChangeReadStatus(pf::Object*) {
  if (ReferenceWindowController* c = myController()) c->OnChangeReadStatus();
}

// Renames the Revert and Close items of the File menu while a reference window is in use. The menu
// is found by its place, index 1, and the items by tag, because their titles are translated and
// change here. The menu bar is shared, so the last call decides: on leaving the window the plain
// titles must come back, or other windows would show the wrong ones.
void OZReferenceWindow::retitleFileMenu(bool mine) {
  pf::Menu* menu = pf::Application::shared().mainMenu();
  pf::MenuItem* file = menu ? menu->itemAtIndex(1) : nullptr;
  pf::Menu* items = file ? file->submenu() : nullptr;
  if (!items) return;
  if (pf::MenuItem* revert = items->itemWithTag(Refloom::CoreWindow::kFileRevertItemTag))
    revert->setTitle(localized(mine ? "Revert Reference" : "Revert"));
  if (pf::MenuItem* close = items->itemWithTag(Refloom::CoreWindow::kFileCloseItemTag))
    close->setTitle(localized(mine ? "Close Reference" : "Close"));
}

void OZReferenceWindow::becomeKeyWindow() {
  pf::Window::becomeKeyWindow();
  retitleFileMenu(true);
}

void OZReferenceWindow::resignKeyWindow() {
  pf::Window::resignKeyWindow();
  retitleFileMenu(false);
}

// Key and main status can change separately, so both pairs of methods set the titles.
void OZReferenceWindow::becomeMainWindow() {
  pf::Window::becomeMainWindow();
  retitleFileMenu(true);
}

void OZReferenceWindow::resignMainWindow() {
  pf::Window::resignMainWindow();
  retitleFileMenu(false);
}

void OZReferenceWindow::setDocumentReverted() {
  setDocumentEdited(false);
  // The remembered steps belong to edits that have just been thrown away; undoing one would bring
  // back part of them.
  undoManager()->removeAllActions();
}

// Prints the reference as it stands in the rows, unsaved edits included. The job is a list of text
// runs: an underlined title, a line break, the value and an empty line, first for the reference
// type and then for each row of the table.
void OZReferenceWindow::print(pf::Object*) {
  ReferenceWindowController* c = myController();
  OZRefItemTable* table = c ? c->masterView() : nullptr;
  if (!table) return;
  // A copy, so that turning off the centring does not touch the settings shared with other prints.
  // The paper chosen in runPageLayout still comes along.
  pf::print::PrintInfo info = pf::print::sharedPrintInfo();
  info.horizontallyCentered = info.verticallyCentered = false;
  pf::print::PrintJob job;
  job.title = title().utf8().value_or(std::string());
  // Text that cannot be turned into UTF-8 is added as an empty run, so the rest of the page still
  // prints.
  auto add = [&job](const pf::String& text, bool underline) {
    job.runs.push_back({text.utf8().value_or(std::string()), underline});
  };
  pf::String type;
  if (pf::PopUpButton* popup = c->refTypePopup(); popup && popup->indexOfSelectedItem() >= 0)
    type = popup->itemTitleAtIndex(popup->indexOfSelectedItem());
  add(localized("Reference Type"), true);
  add(pf::String(u"\n"), false);
  add(type + pf::String(u"\n\n"), false);
  for (std::int32_t row = 0; row < table->countRows(); ++row) {
    add(table->getTitleForRow(row).value_or(pf::String()), true);
    add(pf::String(u"\n"), false);
    const pf::AttributedString* value = table->getAttributedContentsForRow(row);
    if (table->FIDforRow(row) != HVServices::Fields::kFigure) {
      if (value) add(value->string(), false);
    } else if (value && value->length() > 0) {
      // The figure prints as a thumbnail of its image in place of its key; a key that
      // names no image prints nothing.
      add(pf::String(u"\n"), false);
      const std::wstring path = table->figurePath();
      const pf::Ref<pf::Image> image =
          path.empty() ? pf::Ref<pf::Image>()
                       : pf::Image::byReferencingFile(
                             pf::String::fromWide(path).value_or(pf::String()).utf8().value_or(""));
      if (image && image->isValid()) {
        // Only the printed size is reduced; the run refers to the image file itself.
        const pf::Size thumb = restrictToThumbnailSize(image->size());
        pf::print::PrintRun picture;
        picture.image = image->filePath();
        picture.imageWidth = thumb.width;
        picture.imageHeight = thumb.height;
        job.runs.push_back(picture);
      }
    }
    add(pf::String(u"\n\n"), false);
  }
  job.leftHeader = "(" + job.title + ")";
  // The page number goes in as a token, since the job is not yet divided into pages at this point.
  job.rightHeader = std::string("Page: ") + pf::print::PrintJob::kPageNumberToken;
  (void)pf::print::runPrintOperation(job, info);
}

void OZReferenceWindow::OnReferencesAttachFigure(pf::Object* sender) {
  ReferenceWindowController* c = myController();
  if (OZRefItemTable* table = c ? c->masterView() : nullptr; table && !c->isLibraryReadOnly())
    table->OnReferencesAttachFigure(sender);
}

void OZReferenceWindow::OnReferencesOpenFigure(pf::Object* sender) {
  ReferenceWindowController* c = myController();
  if (OZRefItemTable* table = c ? c->masterView() : nullptr) table->OnReferencesOpenFigure(sender);
}

// Shared by the menu check and doConvertFigures, so both apply the same conditions: a table with
// an image helper, a library that can be written, and a key that the helper accepts.
bool OZReferenceWindow::canConvertFigures() {
  ReferenceWindowController* c = myController();
  OZRefItemTable* table = c ? c->masterView() : nullptr;
  if (!table || !table->imageFieldHelper() || c->isLibraryReadOnly()) return false;
  return table->imageFieldHelper()->CanConvert(table->figureKey());
}

// Moves the reference's figure to its file attachments. At most one of the counts becomes 1: both
// stay 0 when there is nothing to convert, and unconverted is 1 when the figure has no file or the
// file could not be attached.
bool OZReferenceWindow::doConvertFigures(std::int64_t& converted, std::int64_t& unconverted) {
  converted = unconverted = 0;
  ReferenceWindowController* c = myController();
  OZRefItemTable* table = c ? c->masterView() : nullptr;
  if (!table || !canConvertFigures()) return false;
  const std::wstring key = table->figureKey();
  if (key.empty()) return false;
  const std::wstring path = table->figurePath();
  // Undo cannot bring back a figure whose image became an attachment.
  if (!path.empty()) undoManager()->removeAllActions();
  // The figure becomes an attachment: a copy of its file in the data folder.
  if (!path.empty() && table->doAppendPdfLink_useRelative_suppressErrorMsg(path, true, true)) {
    // The figure is removed only after its file has been attached, so a failed copy leaves the
    // reference with its figure.
    table->removeFigure();
    c->setRecordChanged(true);
    setDocumentEdited(true);
    converted = 1;
  } else {
    unconverted = 1;
  }
  return converted > 0;
}

void OZReferenceWindow::OnReferencesConvertFigures(pf::Object*) {
  std::int64_t converted = 0, unconverted = 0;
  (void)doConvertFigures(converted, unconverted);
  // The arguments fill the placeholders of the localized text in this order, so the text and the
  // call must be changed together.
  const pf::String message =
      converted > 0
          ? pf::String::format(localized("IDS_CONVERTFIGURES_REF_SUMMARY"),
                               static_cast<long long>(converted), getPluralStr(converted, false),
                               getWasWereStr(converted), getIndefiniteArticleStr(converted),
                               getPluralStr(converted, false))
          : localized("IDS_CONVERTFIGURES_NONECONVERTED");
  (void)OZBasicAlert(localized("IDS_CONVERTFIGURES_TITLE"), message, localized("OK"), std::nullopt,
                     std::nullopt);
}

void OZReferenceWindow::showGuessPanel(pf::Object*) {
  ReferenceWindowController* c = myController();
  OZRefItemTable* table = c ? c->masterView() : nullptr;
  // Spelling corrections change the text, so the panel is not opened over a read-only library, in
  // line with validateSelector.
  if (!table || c->isLibraryReadOnly()) return;
  auto panel = pf::make<SpellingPanelController>();
  (void)panel->runOver(*this, *table);
}

void OZReferenceWindow::runPageLayout(pf::Object*) {
  auto panel = pf::make<PageSetupController>();
  (void)panel->runPageLayout(pf::print::sharedPrintInfo());
}

// Fits a size into a square of 100 and keeps its proportions: 400 x 200 becomes 100 x 50, 150 x
// 300 becomes 50 x 100, and 80 x 60 is not enlarged. The division is by the longer side, which is
// over 100 at that point and so never zero.
pf::Size OZReferenceWindow::restrictToThumbnailSize(pf::Size size) {
  constexpr double kThumbnail = 100;
  if (size.width <= kThumbnail && size.height <= kThumbnail) return size;
  if (size.height > size.width) return pf::Size{size.width / size.height * kThumbnail, kThumbnail};
  return pf::Size{kThumbnail, size.height / size.width * kThumbnail};
}

// The one test behind all the drag methods, so what the pointer promises on entering is what the
// drop accepts. It takes files only, refuses a drag that has a source object, and refuses
// everything for a read-only library. Null means no.
pf::Pasteboard* OZReferenceWindow::getPasteboardForDrop(const pf::DraggingInfo& info) const {
  ReferenceWindowController* c = myController();
  if (!c || c->isLibraryReadOnly() || info.source.get() || !info.pasteboard ||
      !info.pasteboard->hasType(pf::Pasteboard::kFileNamesType))
    return nullptr;
  return info.pasteboard.get();
}

pf::DragOperation OZReferenceWindow::draggingEntered(const pf::DraggingInfo& info) {
  return getPasteboardForDrop(info) ? pf::DragOperation::Copy : pf::DragOperation::None;
}

bool OZReferenceWindow::prepareForDragOperation(const pf::DraggingInfo& info) {
  return getPasteboardForDrop(info) != nullptr;
}

bool OZReferenceWindow::performDragOperation(const pf::DraggingInfo& info) {
  pf::Pasteboard* pasteboard = getPasteboardForDrop(info);
  if (!pasteboard) return false;
  // The pointer is a bare one, so a reference is held until the drop has been handled.
  const pf::Ref<pf::Pasteboard> keep(pasteboard);
  return doDropPdf(*pasteboard);
}

// Attaches dropped files in one of two ways. If the attachments row is on show, its cell takes
// them; otherwise the field is changed in the record and the rows are built anew. False means that
// nothing was attached.
bool OZReferenceWindow::doDropPdf(pf::Pasteboard& pasteboard) {
  ReferenceWindowController* c = myController();
  OZRefItemTable* table = c ? c->masterView() : nullptr;
  if (!table || c->isLibraryReadOnly()) return false;
  // Keeps the controller alive through the calls below, as the window itself has only a weak
  // pointer to it.
  const pf::Ref<ReferenceWindowController> keep(c);
  const std::int64_t filesRow = table->pdfFieldIsAt();
  if (filesRow >= 0) {
    auto* cell = dynamic_cast<OZRefPdfLinksCell*>(table->cellAt(filesRow));
    return cell && cell->appendPdfLinks(pasteboard);
  }
  CPdfFieldHelper* helper = c->pdfFieldHelper();
  if (!helper) return false;
  OZRecord& record = *c->currentRecord();
  // Edits still in the rows go into the record first; the reload further down builds the rows from
  // that record and would otherwise lose them.
  c->loadNewRecordFromRIVs(record);
  // The helper reads from this copy while the new links are gathered in a separate string, so the
  // record's attachments change only after AppendLinks has succeeded.
  const OZRecord copy = record;
  CStyledString links = copy.GetField(HVServices::Fields::kFileAttachments);
  if (!helper->AppendLinks(links, &copy, &pasteboard, false)) return false;
  record.SetField(HVServices::Fields::kFileAttachments, links);
  c->doReloadFields();
  // The table is fetched again because the reload may have replaced it. The attachments row may
  // exist by now, and then it is marked as changed like a row edited by hand.
  if (OZRefItemTable* rows = c->masterView(); rows && rows->pdfFieldIsAt() >= 0)
    rows->setRowChanged(rows->pdfFieldIsAt());
  c->setRecordChanged(true);
  setDocumentEdited(true);
  // The rows were made again: what undo remembers of the old ones is gone.
  undoManager()->removeAllActions();
  return true;
}

// Closes the window unless edits remain that could not be settled. The steps are ordered: settle
// the edits, hold references, clear the record, stop the observers, close, and only then tell the
// controller and the other listeners.
void OZReferenceWindow::close() {
  ReferenceWindowController* c = myController();
  if (!c) {
    OZNotifyingWindow::close();
    return;
  }
  c->saveWindowFrame();
  // Edits cannot be stored in a read-only library, so the user is told and the window closes
  // without them.
  if (c->isLibraryReadOnly()) {
    if (isDocumentEdited()) {
      (void)OZBasicAlert(localized("Refloom"), localized("IDS_DB_IS_READ_ONLY"), std::nullopt,
                         std::nullopt, std::nullopt);
    }
    m_appWillTerminate = true;
  } else {
    try {
      // The flag doubles as the result of this close, and close_RefWindow returns it. False leaves
      // the window open with everything in place.
      m_appWillTerminate = c->saveIfChanged(false);
    } catch (std::int16_t) {
      // A store that failed keeps the window and its edits; the failure was reported.
      m_appWillTerminate = false;
    }
    if (!m_appWillTerminate) return;
  }
  // The library may hold the last reference to the controller, which holds this window.
  pf::Ref<pf::Window> keepWindow(this);
  // Both objects are used after the base class has closed the window, so local references keep
  // them alive to the end of the method.
  pf::Ref<ReferenceWindowController> keepController(c);
  // The preview lets go of its document before the window goes.
  c->clearRecord();
  // Done before closing, so that no change of preferences can rebuild the rows of a window on its
  // way out.
  pf::NotificationCenter::defaultCenter().removeObserver(this);
  OZNotifyingWindow::close();
  // Cleared before the controller is told, so a close() that comes back in from there finds no
  // controller and takes the short path at the top.
  m_myController = nullptr;
  c->referenceWindowClosed();
  pf::NotificationCenter::defaultCenter().post(kQuickEditPermissions);
}

// For callers that must know whether the window really went: false when saveIfChanged refused or
// the store failed.
bool OZReferenceWindow::close_RefWindow() {
  close();
  return m_appWillTerminate;
}

// The term list commands belong to the helper, which was given the controller and the document in
// setController_document and also validates their menu items.
void OZReferenceWindow::OnToolsTermslistsSubmenuAction(pf::Object* sender) {
  m_termListFieldHelper.OnToolsTermslistsSubmenuAction(sender);
}

void OZReferenceWindow::OnToolsTermslistsSubmenuDefaultAction(pf::Object* sender) {
  m_termListFieldHelper.OnToolsTermslistsSubmenuDefaultAction(sender);
}

void OZReferenceWindow::OnToolsDefineTermlists(pf::Object* sender) {
  m_termListFieldHelper.OnToolsDefineTermlists(sender);
}

void OZReferenceWindow::OnToolsLinkTermLists(pf::Object* sender) {
  m_termListFieldHelper.OnToolsLinkTermLists(sender);
}

const pf::MethodTable& OZReferenceWindow::methods() const {
  return classMethods();
}

// Built once, on first use, on top of the base window's table, so the inherited actions stay
// available. An action added here also needs its condition in validateSelector, or its menu item
// is enabled by default. validateMenuItem: is entered as a method, not an action, because it takes
// a menu item and returns an answer.
const pf::MethodTable& OZReferenceWindow::classMethods() {
  static const auto t =
      pf::MethodTable::of<OZReferenceWindow>(OZNotifyingWindow::classMethods())
          .action("save:", &OZReferenceWindow::save)
          .action(TermListFieldHelper::kUpdateAction, &OZReferenceWindow::OnTermsSubmenuUpdate)
          .action(TermListFieldHelper::kSubmenuAction,
                  &OZReferenceWindow::OnToolsTermslistsSubmenuAction)
          .action("OnToolsTermslistsSubmenuDefaultAction:",
                  &OZReferenceWindow::OnToolsTermslistsSubmenuDefaultAction)
          .action("OnToolsDefineTermlists:", &OZReferenceWindow::OnToolsDefineTermlists)
          .action("OnToolsLinkTermLists:", &OZReferenceWindow::OnToolsLinkTermLists)
          .action("OnGroupSelectTerm:", &OZReferenceWindow::OnGroupSelectTerm)
          .action("print:", &OZReferenceWindow::print)
          .action("runPageLayout:", &OZReferenceWindow::runPageLayout)
          .action("showGuessPanel:", &OZReferenceWindow::showGuessPanel)
          .action("OnFindFullText:", &OZReferenceWindow::OnFindFullText)
          .action("OnFindFullTextAuthenticate:", &OZReferenceWindow::OnFindFullTextAuthenticate)
          .action("OnRenamePDFs:", &OZReferenceWindow::OnRenamePDFs)
          .action("OnOpenLink:", &OZReferenceWindow::OnOpenLink)
          .action("OnOpenURLLink:", &OZReferenceWindow::OnOpenURLLink)
          .action("OnReferencesAttachFigure:", &OZReferenceWindow::OnReferencesAttachFigure)
          .action("OnReferencesOpenFigure:", &OZReferenceWindow::OnReferencesOpenFigure)
          .action("OnReferencesConvertFigures:", &OZReferenceWindow::OnReferencesConvertFigures)
          .action("doOZRevert:", &OZReferenceWindow::doOZRevert)
          .action("OnNextReference:", &OZReferenceWindow::OnNextReference)
          .action("OnPreviousReference:", &OZReferenceWindow::OnPreviousReference)
          .action("OnChangeReadStatus:", &OZReferenceWindow::OnChangeReadStatus)
          .action("onPDFNextPage:", &OZReferenceWindow::forwardToPdfPane)
          .action("onPDFEmail:", &OZReferenceWindow::forwardToPdfPane)
          .action("onPDFPrint:", &OZReferenceWindow::forwardToPdfPane)
          .action("onPDFPrevPage:", &OZReferenceWindow::forwardToPdfPane)
          .action("onPDFJumpPage:", &OZReferenceWindow::forwardToPdfPane)
          .action("onPDFZoom:", &OZReferenceWindow::forwardToPdfPane)
          .action("onPDFFind:", &OZReferenceWindow::forwardToPdfPane)
          .action("onPDFDecreaseMagnification:", &OZReferenceWindow::forwardToPdfPane)
          .action("onPDFIncreaseMagnification:", &OZReferenceWindow::forwardToPdfPane)
          .action("onPDFRotateClockwise:", &OZReferenceWindow::forwardToPdfPane)
          .action("onPDFRotateCounterClockwise:", &OZReferenceWindow::forwardToPdfPane)
          .action("onPDFFindNext:", &OZReferenceWindow::forwardToPdfPane)
          .action("onPDFFindPrev:", &OZReferenceWindow::forwardToPdfPane)
          .action("onUpdateEditCopy:", &OZReferenceWindow::forwardToPdfPane)
          .action("onAddHighlight:", &OZReferenceWindow::forwardToPdfPane)
          .action("onAddNote:", &OZReferenceWindow::forwardToPdfPane)
          .action("onUpdateShowAnnotations:", &OZReferenceWindow::forwardToPdfPane)
          .action("onUpdateHideAnnotations:", &OZReferenceWindow::forwardToPdfPane)
          .action("onUpdateDeleteNote:", &OZReferenceWindow::forwardToPdfPane)
          .action("onToggleReadingBar:", &OZReferenceWindow::forwardToPdfPane)
          .action("changePDFNavView:", &OZReferenceWindow::forwardToPdfPane)
          .action("onPDFSave:", &OZReferenceWindow::forwardToPdfPane)
          .action("onAttachPDF:", &OZReferenceWindow::forwardToPdfPane)
          .action("onPDFRemove:", &OZReferenceWindow::forwardToPdfPane)
          .action("OnOpenPDFWindow:", &OZReferenceWindow::OnOpenPDFWindow)
          .action("OnReferencesEmail:", &OZReferenceWindow::OnReferencesEmail)
          .action("OnRecordUpdate:", &OZReferenceWindow::forwardToLibrary)
          .action("OnReferencesViewSourceRecord:", &OZReferenceWindow::forwardToLibrary)
          .action("OnReferencesViewRelatedRecords:", &OZReferenceWindow::forwardToLibrary)
          .method("validateMenuItem:", &OZReferenceWindow::validateMenuItem);
  return t;
}
