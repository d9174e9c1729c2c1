/*
 * Runs the commands of the window that edits one reference. Most of them fetch the
 * ReferenceWindowController through a weak pointer and hand it the work, and do nothing when it is
 * gone, so setController_document has to come first: it stores that pointer and registers the
 * observers that rebuild the rows. validateSelector answers whether a command is enabled, from the
 * same controller and its table. Closing a window with a writable library goes through
 * saveIfChanged, whose result lands in m_appWillTerminate; that flag decides whether the window
 * closes, and close_RefWindow returns it.
 */
#include "app/references/Window/OZReferenceWindow.h"

#include <filesystem>

#include "HVServices/FieldIds.h"
#include "HVServices/IDatabase.h"
#include "HVServices/IString.h"
#include "app/core/Common/Text/LocalString.h"
#include "app/core/Window/FontBroadcastingTV.h"
#include "app/core/Window/OZBasicAlert.h"
#include "app/core/Window/OZLinkOpener.h"
#include "app/references/Window/OZRefItemTable.h"
#include "app/references/Window/ReferenceWindowController.h"
#include "pf/MethodTable.h"
#include "pf/NotificationCenter.h"
#include "pf/print/PrintOperation.h"
#include "pf/ui/Button.h"
#include "pf/ui/PopUpButton.h"

namespace {

using Common::localized;

// Posted when the window gets its controller and again after it has closed.
constexpr const char* kQuickEditPermissions = "REFLOOM_QUICKEDIT_REC_PERMISSIONS";

// Whether the row of a field holds text.
bool refWindowRowHasText(OZRefItemTable* table, std::int64_t row) {
  // validateSelector passes the result of urlFieldIsAt or imageFieldIsAt straight in, so a
  // negative row has to be answered before the table is asked.
  if (!table || row < 0) return false;
  const pf::AttributedString* text =
      table->getAttributedContentsForRow(static_cast<std::int32_t>(row));
  return text && text->length() > 0;
}

}  // namespace

OZReferenceWindow::~OZReferenceWindow() {
  // The observers' lambdas capture this, so they must not outlive the window.
  pf::NotificationCenter::defaultCenter().removeObserver(this);
}

void OZReferenceWindow::setController_document(ReferenceWindowController* controller,
                                               pf::Document* document) {
  m_myController = pf::Weak<ReferenceWindowController>(controller);
  m_myParentDocument = pf::Weak<pf::Document>(document);
  auto& nc = pf::NotificationCenter::defaultCenter();
  // A second call replaces the earlier registrations instead of adding to them; otherwise one
  // change would rebuild the rows twice.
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

// The text selected in the selected row is the link if there is any; otherwise the URL field
// supplies it. The link goes to OZLinkOpener together with the path of the library's .Data folder.
void OZReferenceWindow::OnOpenLink(pf::Object*) {
  ReferenceWindowController* c = myController();
  OZRefItemTable* table = c ? c->masterView() : nullptr;
  if (!table) return;
  pf::String link;
  const std::int64_t selected = table->selectedRow();
  const pf::Range range = table->getRowSelectionRange(selected);
  const pf::AttributedString* text = nullptr;
  // The range has to lie within the text: of 10 characters, location 6 with length 4 is taken,
  // while location 6 with length 5 falls through to the URL field.
  if (range.location != pf::Range::NotFound && range.length > 0 &&
      (text = table->getAttributedContentsForRow(static_cast<std::int32_t>(selected))) &&
      range.location + range.length <= text->length()) {
    link = text->string().substring(range.location, range.length);
  } else if (const std::int64_t url = table->urlFieldIsAt(); url >= 0) {
    // The URL field holds one link a line: the first opens.
    if (const pf::AttributedString* urls =
            table->getAttributedContentsForRow(static_cast<std::int32_t>(url))) {
      const std::u16string& units = urls->string().units();
      // Without a line break end is npos and substr takes the whole field. A field that starts
      // with a break gives an empty link, and nothing opens.
      const auto end = units.find_first_of(u"\r\n");
      link = pf::String(units.substr(0, end));
    }
  }
  if (link.empty()) return;
  // Set only once there is a link, so an attempt that finds none leaves the previous value.
  m_strURLField = link;
  std::filesystem::path data;
  if (Ovalith::CBasePtr<HVServices::IDatabase> db = c->myDatabase()) {
    Ovalith::CBasePtr<HVServices::IString> path;
    if (db->GetPath(path.Out()) == 0 && path && path->c_str()) {
      data = path->c_str();
      // A library at /docs/Lib.xyz gives /docs/Lib.Data. If the database or its path cannot be
      // had, data stays empty and the link is opened all the same.
      data.replace_extension(".Data");
    }
  }
  (void)OZLinkOpener::openLink(link.utf8().value_or(std::string()), data);
}

// Commands are matched by selector name, colon included, and a name without a rule here is
// enabled. writable is also true without a controller, so the rules that need one test c
// themselves.
bool OZReferenceWindow::validateSelector(const pf::Selector& action) {
  ReferenceWindowController* c = myController();
  const std::string& name = action.text();
  const bool writable = !c || !c->isLibraryReadOnly();
  OZRefItemTable* table = c ? c->masterView() : nullptr;
  if (name == "OnReferencesEmail:") return c && !c->recordID().empty();
  if (name == "OnFindFullText:") return writable && c && c->myRecordIndex() != -1;
  if (name == "OnReferencesAttachFigure:" || name == "OnReferencesConvertFigures:" ||
      name == "showGuessPanel:" || name == "OnRecordUpdate:")
    return writable;
  // Follows the window's edited mark, while save: below asks the controller whether the record
  // changed.
  if (name == "doOZRevert:") return isDocumentEdited();
  if (name == "OnNextReference:")
    return c && c->nextRecordButton() && c->nextRecordButton()->isEnabled();
  if (name == "OnPreviousReference:")
    return c && c->prevRecordButton() && c->prevRecordButton()->isEnabled();
  if (name == "save:") return writable && c && c->recordChanged();
  if (name == "OnOpenLink:") return table && refWindowRowHasText(table, table->urlFieldIsAt());
  if (name == "OnReferencesOpenFigure:")
    return table && refWindowRowHasText(table, table->imageFieldIsAt());
  if (name == "paste:" || name == "OnEditCopyFormatted:") return false;
  if (name == "OnChangeReadStatus:") return writable && c && !c->isInTrash();
  return true;
}

bool OZReferenceWindow::validateMenuItem(pf::MenuItem& item) {
  return validateSelector(item.action());
}

void OZReferenceWindow::save(pf::Object*) {
  ReferenceWindowController* c = myController();
  if (!c) return;
  // Failures of the store arrive as a thrown std::int16_t; an exception of another type is not
  // caught here.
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
  // Only the answer 1 goes on to discard the edits; with any other the reference stays as it is.
  if (answer != 1) return;
  try {
    c->revertReference();
  } catch (std::int16_t) {
  }
}

void OZReferenceWindow::OnNextReference(pf::Object*) {
  // The button handed over tells the controller the direction. validateSelector enables the
  // command by the state of that same button.
  if (ReferenceWindowController* c = myController()) c->doNextPrevRecord(c->nextRecordButton());
}

void OZReferenceWindow::OnPreviousReference(pf::Object*) {
  if (ReferenceWindowController* c = myController()) c->doNextPrevRecord(c->prevRecordButton());
}

void OZReferenceWindow::OnChangeReadStatus(pf::Object*) {
  if (ReferenceWindowController* c = myController()) c->OnChangeReadStatus();
}

void OZReferenceWindow::setDocumentReverted() {
  // Clearing the edited mark also disables doOZRevert:, which validateSelector ties to
  // isDocumentEdited.
  setDocumentEdited(false);
}

// Lays the reference out as a list of text runs, each underlined or not: the type first, then for
// each row its title underlined, a line break, the value and a blank line.
void OZReferenceWindow::print(pf::Object*) {
  ReferenceWindowController* c = myController();
  OZRefItemTable* table = c ? c->masterView() : nullptr;
  if (!table) return;
  pf::print::PrintInfo info = pf::print::sharedPrintInfo();
  info.horizontallyCentered = info.verticallyCentered = false;
  pf::print::PrintJob job;
  job.title = title().utf8().value_or(std::string());
  auto add = [&job](const pf::String& text, bool underline) {
    job.runs.push_back({text.utf8().value_or(std::string()), underline});
  };
  // Stays empty when there is no pop-up or nothing is chosen in it; the heading is printed even
  // so.
  pf::String type;
  if (pf::PopUpButton* popup = c->refTypePopup(); popup && popup->indexOfSelectedItem() >= 0)
    type = popup->itemTitleAtIndex(popup->indexOfSelectedItem());
  add(localized("Reference Type"), true);
  add(pf::String(u"\n"), false);
  add(type + pf::String(u"\n\n"), false);
  for (std::int32_t row = 0; row < table->countRows(); ++row) {
    add(table->getTitleForRow(row).value_or(pf::String()), true);
    add(pf::String(u"\n"), false);
    // A figure prints as its image, which the text cannot hold: its key is left out.
    const pf::AttributedString* value = table->getAttributedContentsForRow(row);
    // A row that is a figure or has no contents still prints its title and the blank line after
    // it.
    if (value && table->FIDforRow(row) != HVServices::Fields::kFigure) add(value->string(), false);
    add(pf::String(u"\n\n"), false);
  }
  job.leftHeader = "(" + job.title + ")";
  job.rightHeader = std::string("Page: ") + pf::print::PrintJob::kPageNumberToken;
  (void)pf::print::runPrintOperation(job, info);
}

// True when at least one of the dropped files was attached. A read-only library or a pasteboard
// without a list of files is refused before anything is attached.
bool OZReferenceWindow::doDropPdf(pf::Pasteboard& pasteboard) {
  ReferenceWindowController* c = myController();
  if (!c || c->isLibraryReadOnly()) return false;
  std::optional<pf::Value> files = pasteboard.propertyListForType(pf::Pasteboard::kFileNamesType);
  if (!files || !files->isArray()) return false;
  bool attached = false;
  // doAttachFile stands to the left of the || so that it runs for each path. The other way round,
  // the first success would short-circuit the rest and only one of three dropped files might be
  // attached.
  for (const pf::Value& path : files->arrayValue())
    if (const std::string* p = path.ifString())
      attached =
          c->doAttachFile(pf::String::literal(*p).wide().value_or(std::wstring())) || attached;
  return attached;
}

// Ends in one of three ways: without a controller the window just closes, with a read-only library
// it closes after a notice if there were edits, and otherwise it closes only if saveIfChanged
// agrees.
void OZReferenceWindow::close() {
  ReferenceWindowController* c = myController();
  if (!c) {
    pf::Window::close();
    return;
  }
  if (c->isLibraryReadOnly()) {
    if (isDocumentEdited()) {
      (void)OZBasicAlert(localized("Refloom"), localized("IDS_DB_IS_READ_ONLY"), std::nullopt,
                         std::nullopt, std::nullopt);
    }
    // Nothing can be stored in a read-only library, so unsaved edits do not hold the window open.
    m_appWillTerminate = true;
  } else {
    try {
      m_appWillTerminate = c->saveIfChanged(false);
    } catch (std::int16_t) {
      // A store that failed keeps the window and its edits; the failure was reported.
      m_appWillTerminate = false;
    }
    // Leaves before the base class closes the window, so the controller stays attached and the
    // user can go on editing.
    if (!m_appWillTerminate) return;
  }
  pf::Window::close();
  pf::NotificationCenter::defaultCenter().post(kQuickEditPermissions);
  // From here the commands find no controller, and a second close() takes the short way at the
  // top.
  m_myController = nullptr;
}

// True when the window closed. Without a controller close() does not touch the flag, so the answer
// is then the one of the earlier close.
bool OZReferenceWindow::close_RefWindow() {
  close();
  return m_appWillTerminate;
}

const pf::MethodTable& OZReferenceWindow::methods() const {
  return classMethods();
}

const pf::MethodTable& OZReferenceWindow::classMethods() {
  // Built once, on the first call, on top of the table of pf::Window. The action names have to be
  // spelled as in validateSelector, which compares them as text.
  static const auto t = pf::MethodTable::of<OZReferenceWindow>(pf::Window::classMethods())
                            .action("save:", &OZReferenceWindow::save)
                            .action("print:", &OZReferenceWindow::print)
                            .action("OnOpenLink:", &OZReferenceWindow::OnOpenLink)
                            .action("doOZRevert:", &OZReferenceWindow::doOZRevert)
                            .action("OnNextReference:", &OZReferenceWindow::OnNextReference)
                            .action("OnPreviousReference:", &OZReferenceWindow::OnPreviousReference)
                            .action("OnChangeReadStatus:", &OZReferenceWindow::OnChangeReadStatus)
                            .method("validateMenuItem:", &OZReferenceWindow::validateMenuItem);
  return t;
}
