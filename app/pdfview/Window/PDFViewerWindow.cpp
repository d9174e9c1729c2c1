/*
 * Opens one PDF attachment in a window of its own and takes it down again in a fixed order. The
 * window owns a controller, its delegate, through which it reaches the pane that holds the file,
 * and it forwards path, printing and saving to that pane. Closing runs in two stages: close saves
 * changed notes, then closeWithoutSave reverts what is still unsaved, unregisters the window and
 * lets go of the document.
 */
#include "app/pdfview/Window/PDFViewerWindow.h"

#include "app/core/Window/TermListFieldHelper.h"
#include "app/pdfview/Window/PDFWindowContainerController.h"
#include "app/pdfview/Window/PDFWindowController.h"

namespace Refloom {

namespace {

// Wide enough for the whole toolbar with every title written out.
constexpr double kWindowWidth = 880;
constexpr double kWindowHeight = 840;

}  // namespace

pf::Ref<PDFViewerWindow> PDFViewerWindow::windowForFile(PDFViewerHost& host,
                                                        const std::string& path,
                                                        const std::string& refID,
                                                        std::string* error) {
  auto window = pf::make<PDFViewerWindow>(host, refID);
  if (!window->m_controller->setPDFURL_libraryDoc_refID(path, &host, refID)) {
    // The reason is the text the pane put in its message view, so it is read before the window is
    // given up. The flag keeps a later close from saving.
    if (error) *error = window->controller()->messageView()->stringValue().displayUtf8();
    window->m_withoutSave = true;
    window->m_controller->pdfController()->releaseCurrentDoc();
    return {};
  }
  return window;
}

PDFViewerWindow::PDFViewerWindow(PDFViewerHost& host, std::string refID)
    : OZNotifyingWindow(pf::Rect(0, 0, kWindowWidth, kWindowHeight)),
      m_host(&host),
      m_strRefID(std::move(refID)) {
  // The controller must exist before it can be the delegate or load the pane, and controller()
  // reaches the pane only through it.
  m_controller = pf::make<PDFWindowController>(*this);
  setDelegate(m_controller.get());
  m_controller->loadPDFController();
  setMinSize(pf::Size{420, 300});
  center();
}

PDFViewerWindow::~PDFViewerWindow() = default;

PDFWindowContainerController* PDFViewerWindow::controller() const {
  return m_controller->pdfController();
}

const std::string& PDFViewerWindow::PDFURL() const {
  return controller()->PDFUrl();
}

void PDFViewerWindow::print(pf::Object* sender) {
  // The same test as for the menu item, repeated because print can be called without the menu
  // having been validated.
  if (PDFWindowContainerController* pane = controller();
      pane && pane->validateAction(pf::Selector("onPDFPrint:")))
    pane->onPDFPrint(sender);
}

bool PDFViewerWindow::validateMenuItem(pf::MenuItem& item) {
  // The window's "print:" stands for the pane's "onPDFPrint:", so it is enabled exactly when the
  // pane could print.
  if (item.action().text() == "print:") {
    PDFWindowContainerController* pane = controller();
    return pane && pane->validateAction(pf::Selector("onPDFPrint:"));
  }
  return OZNotifyingWindow::validateMenuItem(item);
}

void PDFViewerWindow::close() {
  if (isClosed()) return;
  // Unregistering or closing may drop the last other reference to the window; this one keeps it
  // alive until the method returns.
  const pf::Ref<pf::Window> keep(this);
  // Has to precede closeWithoutSave, which reverts a document that is still dirty. Notes that were
  // written are no longer at risk there, and notes the user declined to save are dropped.
  if (!m_withoutSave) (void)controller()->saveIfChanged(false);
  closeWithoutSave();
}

void PDFViewerWindow::closeWithoutSave() {
  if (isClosed()) return;
  const pf::Ref<pf::Window> keep(this);
  m_withoutSave = true;
  PDFWindowContainerController* pane = controller();
  // The changes are dropped, so that other views of the file see it as it is.
  if (pane->displayController()->documentDirty()) pane->revertCurrentDoc();
  // Unregistering and leaving the window come while the pane still has its window and file. The
  // document is released last, because releasing clears the path that PDFURL returns.
  pane->registerViewerWithLibraryDoc(false);
  pane->viewWillDisappear();
  OZNotifyingWindow::close();
  m_controller->windowWillClose();
  pane->releaseCurrentDoc();
}

void PDFViewerWindow::OnToolsTermslistsSubmenuDefaultAction(pf::Object*) {
  // The opener is a callback that may not be set; the command then does nothing.
  if (const auto& open = TermListFieldHelper::windows().open) open(0, nullptr, 0);
}

const pf::MethodTable& PDFViewerWindow::methods() const {
  static const auto t =
      pf::MethodTable::of<PDFViewerWindow>(OZNotifyingWindow::classMethods())
          .action(kTermListsDefaultAction, &PDFViewerWindow::OnToolsTermslistsSubmenuDefaultAction)
          .action("print:", &PDFViewerWindow::print)
          .method("validateMenuItem:", &PDFViewerWindow::validateMenuItem);
  return t;
}

}  // namespace Refloom
