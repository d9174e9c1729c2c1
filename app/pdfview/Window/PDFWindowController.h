#pragma once

#include <string>

#include "app/pdfview/Window/PDFWindowContainerController.h"
#include "pf/Object.h"
#include "pf/Ref.h"
#include "pf/ui/View.h"

namespace Refloom {

class PDFViewerHost;
class PDFViewerWindow;

// The controller of a PDF window (its delegate): it makes the pane, puts it into the
// window's root view with the toolbar as the window's, and opens the file in it.
class PDFWindowController : public pf::Object {
 public:
  explicit PDFWindowController(PDFViewerWindow& window);
  ~PDFWindowController() override;

  // Makes the pane and places it over the whole root view.
  void loadPDFController();
  PDFWindowContainerController* pdfController() const { return m_pdfController.get(); }
  // Titles the window with the file's name, puts the toolbar into the window and opens the
  // file; false when it does not open (the pane says why).
  bool setPDFURL_libraryDoc_refID(const std::string& path, PDFViewerHost* library,
                                  const std::string& refID);
  std::string PDFURL() const;
  PDFViewerWindow* pdfWindow() const { return m_window; }
  pf::View* rootView() const;
  // The window goes: it leaves its library's list.
  void windowWillClose();

 private:
  PDFViewerWindow* m_window;
  pf::Ref<PDFWindowContainerController> m_pdfController;
};

}  // namespace Refloom
