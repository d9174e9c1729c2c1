/*
 * Runs the pane that shows a PDF, either embedded or in a separate window. A file is fetched from
 * the library's document registry with the pane as its owner, shown, and handed back on release,
 * so panes can share one document. The path, the library and the reference id form the shared
 * state, and an empty path means that no file is held. Saving needs all of it and therefore comes
 * before release. The remaining code keeps toolbar toggles, thumbnails and command validation in
 * step with the shown file.
 */
#include "app/pdfview/Window/PDFWindowContainerController.h"

#include <filesystem>

#include "app/pdfview/Window/PDFViewerWindow.h"
#include "pf/MethodTable.h"
#include "pf/NotificationCenter.h"
#include "pf/Workspace.h"
#include "pf/ui/Alert.h"
#include "pf/ui/Application.h"

namespace Refloom {

namespace {

// Text that is not valid UTF-8, which a file name can contain, becomes an empty string.
pf::String paneText(const std::string& s) {
  return pf::String::fromUtf8(s).value_or(pf::String());
}

// Only the last part of the path is kept for messages: "/a/b/paper.pdf" gives "paper.pdf".
std::string fileName(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

// Sent without a value through the default center, so the notification does not tell which pane it
// came from.
void postThumbnails(bool show) {
  pf::NotificationCenter::defaultCenter().post(
      show ? "REFLOOM_RESTORE_THUMBNAILS" : "REFLOOM_HIDE_THUMBNAILS", pf::Value());
}

}  // namespace

std::string PDFCouldNotOpenMessage(const std::string& name) {
  return "The following file could not be opened. This may occur for a number of reasons "
         "including, but not limited to: the file is corrupt or the relative link was "
         "deleted.\n\nFile " +
         name;
}

PDFWindowContainerController::PDFWindowContainerController(pf::Rect frame) {
  m_toolbarController = pf::make<PDFWindowToolbarController>(this, frame.width());
  layOut(frame);
  // The attach strip under the page; the display gives it its height.
  m_attachPDFToolbar = pf::make<pf::View>(pf::Rect(0, 0, frame.width(), kAttachStripHeight));
  m_attachPDFToolbar->setIdentifier("PDFAttachStrip");
  // The flexible margin above keeps the strip at the bottom edge while its width follows the pane.
  m_attachPDFToolbar->setAutoresizingMask(pf::View::WidthSizable | pf::View::MaxYMargin);
  m_attachPDFPopup = pf::make<pf::PopUpButton>(pf::Rect(4, 2, 220, 24));
  m_attachPDFPopup->setIdentifier("PDFAttachPopup");
  m_attachPDFButton = pf::make<pf::Button>(pf::Rect(228, 2, 96, 24), paneText("Attach PDF..."));
  m_attachPDFButton->setIdentifier("PDFAttachButton");
  m_attachPDFToolbar->addSubviews({m_attachPDFPopup, m_attachPDFButton});
  m_containerView->addSubview(m_attachPDFToolbar);
  // The page area moves up by the strip's height and loses as much, so its top edge stays in
  // place. The limit of 0 keeps the height from going negative in a pane shorter than the strip.
  const pf::Rect d = m_displayContainerView->frame();
  m_displayContainerView->setFrame(pf::Rect(d.minX(), d.minY() + kAttachStripHeight, d.width(),
                                            std::max(d.height() - kAttachStripHeight, 0.0)));
  hideDisplayView();
}

PDFWindowContainerController::~PDFWindowContainerController() {
  // The registry knows this pane by its address, so the file must be handed back before the pane
  // is gone. Nothing is saved here; saveIfChanged has to run earlier.
  releaseCurrentDoc();
}

// --- the file

void PDFWindowContainerController::setCurrentDoc_libraryDoc_refID(const std::string& path,
                                                                  PDFViewerHost* library,
                                                                  const std::string& refID) {
  // An empty path is the way to clear the pane and counts as no error, so no message is shown.
  if (path.empty()) {
    releaseCurrentDoc();
    hideDisplayView();
    return;
  }
  if (setDoc_libraryDoc_refID(path, library, refID))
    hideDisplayView(false);
  else
    hideDisplayView_onError(true, true);
}

bool PDFWindowContainerController::setDoc_libraryDoc_refID(const std::string& path,
                                                           PDFViewerHost* library,
                                                           const std::string& refID) {
  // The document is fetched before the pane's own state changes, so a failed open returns with the
  // earlier path and reference id untouched. Without a library there is no registry to ask, and
  // the open fails.
  pf::Ref<OZPDFDocument> document;
  if (library) document = library->pdfDocumentRegistry().getPDFDoc_owner(path, this);
  if (!document) {
    setDisplayMessage(paneText(PDFCouldNotOpenMessage(fileName(path))));
    return false;
  }
  // Another file shown before goes back to the registry; the same file stays registered once.
  if (!m_path.empty() && m_path != path) releaseCurrentDoc();
  m_path = path;
  m_bCanSupportThumbView = canSupportThumbView();
  // Set only after the release above, which must hand the earlier file back to the library it came
  // from.
  setLibraryDocument(library);
  m_strRefID = refID;
  // Needs the library set just before. It does something only for a pane with a separate window;
  // an embedded pane registers nothing.
  registerViewerWithLibraryDoc(true);
  showDocument(document);
  return true;
}

// The members are passed by reference as the new values. That works because the path equals
// m_path, so setDoc_libraryDoc_refID skips the release that would clear the string it is still
// reading.
void PDFWindowContainerController::reloadCurrentDoc() {
  if (m_path.empty()) return;
  (void)setDoc_libraryDoc_refID(m_path, m_pLibraryDocument, m_strRefID);
  setAutoZoom(m_displayController->actualZoom());
}

void PDFWindowContainerController::reloadPDFDocument(const std::string& path,
                                                     const pf::Ref<OZPDFDocument>& document) {
  // A document for another path is ignored, so a pane that has moved on to a different file keeps
  // what it shows.
  if (path != m_path) return;
  showDocument(document);
}

void PDFWindowContainerController::closeCurrentDoc() {
  // Saving comes before the release, since the release clears the path that trackChangedPDF_recID
  // reports.
  if (m_path.empty()) return;
  (void)saveIfChanged(false);
  releaseCurrentDoc();
}

// A second call finds the path empty and does nothing, so closing and the destructor can both call
// it. The path is copied because the registry still needs it after the member is cleared, and the
// view lets go of the document before the registry is told.
void PDFWindowContainerController::releaseCurrentDoc() {
  if (m_path.empty()) return;
  const std::string path = m_path;
  m_path.clear();
  m_displayView->setDocument({});
  // A library being destroyed takes its registry with it.
  if (libraryIsAlive()) m_pLibraryDocument->pdfDocumentRegistry().closePDFDoc_owner(path, this);
}

// Goes through the registry because the document may be shared with other panes; the pane keeps
// its path and stays an owner.
void PDFWindowContainerController::revertCurrentDoc() {
  if (!m_path.empty() && m_pLibraryDocument)
    (void)m_pLibraryDocument->pdfDocumentRegistry().revertPDFDoc(m_path);
}

// Returns whether the file was written. The confirmation is suppressed for an explicit save and
// left on when the file is being closed. Without a library nothing is written.
bool PDFWindowContainerController::saveIfChanged(bool suppressConfirmation) {
  if (!m_pLibraryDocument) return false;
  // A file shown without a stored record (a new reference's attachment) is still the
  // user's file: its notes are written, and there is no record to tell about them.
  const bool inTrash = !m_strRefID.empty() && m_pLibraryDocument->isRecordInTrash(m_strRefID);
  const bool written =
      m_displayController->saveIfUpdated_suppressConfirmationDialog(inTrash, suppressConfirmation);
  // Only a real write of a stored record's file is reported and indexed again.
  if (written && !m_strRefID.empty()) {
    trackChangedPDF_recID(m_strRefID);
    m_pLibraryDocument->UpdatePDFTextCache(m_strRefID);
  }
  // Runs whether or not anything was written, since the state of the buttons can depend on unsaved
  // changes.
  updateToolbarButtons();
  return written;
}

void PDFWindowContainerController::trackChangedPDF_recID(const std::string& refID) {
  if (m_path.empty() || !m_pLibraryDocument) return;
  m_pLibraryDocument->trackChangedPDF_recID(m_path, refID);
}

// --- the window

void PDFWindowContainerController::registerViewerWithLibraryDoc(bool open) {
  // m_pdfWindow is set only for a pane in a separate window, so an embedded one never reports
  // itself as a viewer.
  if (m_pdfWindow && m_pLibraryDocument)
    m_pLibraryDocument->registerPDFViewer_onOpen(m_pdfWindow, open);
}

OZNotifyingWindow* PDFWindowContainerController::notifyingWindow() const {
  return OZNotifyingWindow::notifyingWindow(m_containerView.get());
}

void PDFWindowContainerController::viewDidAppear() {
  // The pane may sit in a window of another kind or in none; there is then nothing to join.
  if (OZNotifyingWindow* window = notifyingWindow()) window->addAlternateViewController(this);
}

void PDFWindowContainerController::viewWillDisappear() {
  // The window is found through the container view, so this must run while the view is still in
  // it, as closeWithoutSave does by calling it before the window closes.
  if (OZNotifyingWindow* window = notifyingWindow()) window->removeAlternateViewController(this);
}

PDFViewerWindow* PDFWindowContainerController::findMatchingWindow() const {
  pf::Application* app = pf::Application::sharedIfAny();
  if (!app || m_path.empty()) return nullptr;
  // Paths are compared as plain strings, so two spellings of one file count as different files.
  // Closed windows still in the list are passed over, and the first match wins.
  for (pf::Window* window : app->orderedWindows())
    if (auto* viewer = dynamic_cast<PDFViewerWindow*>(window))
      if (!viewer->isClosed() && viewer->PDFURL() == m_path) return viewer;
  return nullptr;
}

void PDFWindowContainerController::setWindowToolbar() {
  m_toolbarController->setWindowToolbar();
  // The hidden strip marks that its room was already given back; without this test a second call
  // would enlarge the page area again.
  if (m_attachPDFToolbar->isHidden()) return;
  m_attachPDFToolbar->setHidden(true);
  // Reverses the constructor's shift: the page area moves down by the strip's height and grows by
  // it, leaving the top edge where it was.
  const pf::Rect d = m_displayContainerView->frame();
  m_displayContainerView->setFrame(pf::Rect(d.minX(), d.minY() - kAttachStripHeight, d.width(),
                                            d.height() + kAttachStripHeight));
}

void PDFWindowContainerController::setEmbeddedToolbar() {
  m_toolbarController->setEmbeddedToolbar();
}

// --- thumbnails

void PDFWindowContainerController::showThumbView() {
  m_toolbarController->setThumbsToggleState(true);
  m_thumbView->setPDFView(m_displayView.get());
  // Selecting the item only changes the popup, so changePDFNavView is called to bring the
  // navigation view in line with it.
  m_navPopup->selectItemWithTag(1);
  changePDFNavView(nullptr);
  postThumbnails(true);
}

void PDFWindowContainerController::hideThumbView() {
  m_toolbarController->setThumbsToggleState(false);
  m_thumbView->setPDFView(nullptr);
  // The navigation view moves to the item tagged 2 only if tab 1 is showing; a user on another tab
  // stays there.
  if (m_tabNavView->indexOfSelectedTabViewItem() == 1) {
    m_navPopup->selectItemWithTag(2);
    changePDFNavView(nullptr);
  }
  postThumbnails(false);
}

void PDFWindowContainerController::hideDisplayView_onError(bool hide, bool error) {
  PDFContainerBase::hideDisplayView_onError(hide, error);
  // Hiding the page only turns the toggle off and posts the notification; the chosen navigation
  // tab is left alone. Showing a file opens the thumbnails if it supports them, and otherwise the
  // toggle leaves the toolbar.
  if (hide) {
    m_toolbarController->setThumbsToggleState(false);
    postThumbnails(false);
  } else if (m_bCanSupportThumbView) {
    showThumbView();
  } else {
    hideThumbView();
    m_toolbarController->removeThumbsToggleButton();
  }
}

// --- commands

void PDFWindowContainerController::onPDFSave(pf::Object*) {
  (void)saveIfChanged(true);
}

void PDFWindowContainerController::OnOpenLinkPDF(pf::Object*) {
  if (m_path.empty()) return;
  // The alert below appears for every result other than Opened.
  if (pf::Workspace::shared().openFile(m_path) == pf::Workspace::OpenResult::Opened) return;
  auto alert = pf::make<pf::Alert>();
  alert->setMessageText(paneText("Refloom"));
  alert->setInformativeText(paneText("Refloom could not open the link " + m_path + "."));
  (void)alert->addButtonWithTitle(pf::String::literal("OK"));
  (void)alert->runModal();
}

void PDFWindowContainerController::onPDFEmail(pf::Object*) {
  if (!m_displayController->hasDocument()) return;
  (void)emailPDF(getPath(), m_strRefID);
}

void PDFWindowContainerController::OnOpenPDFWindow(pf::Object*) {
  // A window already showing this file is brought forward, so it is not opened twice. This comes
  // before the checks below, which matter only for a new window.
  if (PDFViewerWindow* shown = findMatchingWindow()) {
    shown->makeKeyAndOrderFront(this);
    return;
  }
  if (!m_pLibraryDocument || m_strRefID.empty() || m_path.empty()) return;
  (void)m_pLibraryDocument->showPDFViewer_refID(m_path, m_strRefID);
}

void PDFWindowContainerController::OnPDFShowHideThumbnailPane(pf::Object*) {
  if (!m_bCanSupportThumbView) return;
  if (m_toolbarController->getThumbsToggleState())
    showThumbView();
  else
    hideThumbView();
}

void PDFWindowContainerController::onTogglePopupToolbar(pf::Object* sender) {
  auto* view = dynamic_cast<pf::View*>(sender);
  // Tag 0 means search and any other tag the note tool. A sender that is no view, or null, counts
  // as search. The two toggles are set to opposite states, so exactly one is on.
  const long tag = view ? view->tag() : 0;
  const bool search = tag == 0;
  m_toolbarController->setSearchToggleState(search);
  m_toolbarController->setAnnotationToggleState(!search);
  if (search) {
    OnNavigateSearch(sender);
    m_displayView->setToolMode(TextSelectToolMode);
  } else {
    m_displayView->setToolMode(NoteToolMode);
  }
}

void PDFWindowContainerController::OnNavigateSearch(pf::Object*) {
  // Moves the keyboard to the find field; a pane outside any window has no responder to set.
  if (pf::Window* w = m_containerView->window())
    (void)w->makeFirstResponder(m_toolbarController->findTermField());
}

bool PDFWindowContainerController::validateAction(const pf::Selector& action) const {
  const std::string& name = action.text();
  const bool shown = m_displayController->hasDocument();
  if (name == "OnPDFShowHideThumbnailPane:") return m_bCanSupportThumbView && shown;
  if (name == "onPDFSave:")
    return !libraryIsReadOnly() && m_displayController->documentDirty() && m_pLibraryDocument;
  if (name == "OnOpenPDFWindow:" || name == "OnOpenLinkPDF:" || name == "OnNavigateSearch:" ||
      name == "onTogglePopupToolbar:")
    return shown;
  if (name == "onPDFDecreaseMagnification:") {
    // actualZoom is a factor while the toolbar counts in percent, hence the 100. prevZoom falls
    // back to the first step when none is lower, so the result must lie more than a point below:
    // with a first step of 10 and a zoom of 10.5 it returns 10, which is not under 9.5, and the
    // command is disabled.
    const double z = m_displayController->actualZoom() * 100;
    return shown && m_toolbarController->prevZoom(z) < z - 1;
  }
  if (name == "onTogglePopupToolbar:") return shown;
  if (name == "onPDFEmail:") return shown && m_pLibraryDocument && !m_strRefID.empty();
  return PDFContainerBase::validateAction(action);
}

const pf::MethodTable& PDFWindowContainerController::methods() const {
  // Extends the base pane's table, so commands not listed here are still found there. The names
  // must match the strings tested in validateAction, or a command would be validated under the
  // wrong rule.
  static const auto t =
      pf::MethodTable::of<PDFWindowContainerController>(PDFContainerBase::classMethods())
          .action("OnOpenLinkPDF:", &PDFWindowContainerController::OnOpenLinkPDF)
          .action("onPDFEmail:", &PDFWindowContainerController::onPDFEmail)
          .action("OnOpenPDFWindow:", &PDFWindowContainerController::OnOpenPDFWindow)
          .action("OnPDFShowHideThumbnailPane:",
                  &PDFWindowContainerController::OnPDFShowHideThumbnailPane)
          .action("onTogglePopupToolbar:", &PDFWindowContainerController::onTogglePopupToolbar)
          .action("OnNavigateSearch:", &PDFWindowContainerController::OnNavigateSearch)
          .method("validateMenuItem:", &PDFWindowContainerController::validateMenuItem);
  return t;
}

}  // namespace Refloom
