#include "app/pdfview/Window/PDFWindowController.h"

#include <filesystem>

#include "app/pdfview/Window/PDFViewerWindow.h"

namespace Refloom {

PDFWindowController::PDFWindowController(PDFViewerWindow& window) : m_window(&window) {}

PDFWindowController::~PDFWindowController() = default;

pf::View* PDFWindowController::rootView() const {
  return m_window->contentView();
}

void PDFWindowController::loadPDFController() {
  if (m_pdfController) return;
  pf::View* root = rootView();
  m_pdfController = pf::make<PDFWindowContainerController>(root->bounds());
  m_pdfController->setPDFWindow(m_window);
  root->addSubview(pf::Ref<pf::View>(m_pdfController->view()));
  m_pdfController->view()->setFrame(root->bounds());
  m_pdfController->viewDidAppear();
}

bool PDFWindowController::setPDFURL_libraryDoc_refID(const std::string& path,
                                                     PDFViewerHost* library,
                                                     const std::string& refID) {
  loadPDFController();
  m_window->setTitle(pf::String::fromWide(std::filesystem::path(path).filename().wstring())
                         .value_or(pf::String()));
  m_pdfController->setWindowToolbar();
  m_pdfController->setCurrentDoc_libraryDoc_refID(path, library, refID);
  return m_pdfController->displayShown();
}

std::string PDFWindowController::PDFURL() const {
  return m_pdfController ? m_pdfController->PDFUrl() : std::string();
}

void PDFWindowController::windowWillClose() {
  if (m_pdfController) m_pdfController->registerViewerWithLibraryDoc(false);
}

}  // namespace Refloom
