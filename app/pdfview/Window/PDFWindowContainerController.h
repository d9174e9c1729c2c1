#pragma once

#include <string>

#include "app/core/Window/OZNotifyingWindow.h"
#include "app/pdfview/Window/PDFContainerBase.h"
#include "app/pdfview/Window/PDFToolbarController.h"
#include "pf/ui/Button.h"
#include "pf/ui/PopUpButton.h"
#include "pf/ui/Window.h"

namespace Refloom {

class PDFViewerHost;
class PDFViewerWindow;

// The PDF pane of a PDF window and of the reference panel: one file, given by its path, the
// library it belongs to and its record's id (which may be empty: then nothing is written).
// In a window the toolbar is the window's and the window is registered with its library;
// embedded in the panel the toolbar follows the pane's width and the attach strip (the
// record's PDFs and an attach button, operated by the panel) shows under the page.
class PDFWindowContainerController : public PDFContainerBase {
 public:
  static constexpr double kAttachStripHeight = 28;

  explicit PDFWindowContainerController(pf::Rect frame);
  ~PDFWindowContainerController() override;

  PDFToolbarCommon* toolbar() const override { return m_toolbarController.get(); }
  PDFWindowToolbarController* toolbarController() const { return m_toolbarController.get(); }

  // --- the file
  // An empty path shows the "no PDFs" message; a file that does not open says so.
  void setCurrentDoc_libraryDoc_refID(const std::string& path, PDFViewerHost* library,
                                      const std::string& refID);
  // Opens the file; true when it is shown.
  bool setDoc_libraryDoc_refID(const std::string& path, PDFViewerHost* library,
                               const std::string& refID);
  // Shows the file again as the library's registry now holds it.
  void reloadCurrentDoc();
  // Asks about unsaved notes, then gives the file back to the registry.
  void closeCurrentDoc();
  // Lets go of the file without asking (its changes were dealt with).
  void releaseCurrentDoc();
  void revertCurrentDoc() override;
  // Writes changed notes (asking first unless suppressed); true when the file was written.
  bool saveIfChanged(bool suppressConfirmation);
  // Tells the library the shown file changed for the record.
  void trackChangedPDF_recID(const std::string& refID);
  std::string getPath() const { return m_path; }
  const std::string& PDFUrl() const { return m_path; }
  const std::string& getRefID() const { return m_strRefID; }

  // --- the window it runs in (none when embedded)
  PDFViewerWindow* getWindow() const { return m_pdfWindow; }
  // The window of the pane's view when that is a notifying window; null otherwise.
  OZNotifyingWindow* notifyingWindow() const;
  // Once its view is in a notifying window the pane answers for that window (its commands
  // and their validation), until the view goes.
  void viewDidAppear();
  void viewWillDisappear();
  void setPDFWindow(PDFViewerWindow* window) { m_pdfWindow = window; }
  void registerViewerWithLibraryDoc(bool open);
  // The open PDF window of the same path (compared exactly), front-most first; or null.
  PDFViewerWindow* findMatchingWindow() const;
  void setWindowToolbar();
  void setEmbeddedToolbar();

  // --- thumbnails
  bool canSupportThumbView() const { return m_thumbView != nullptr; }
  void showThumbView();
  void hideThumbView() override;
  void hideDisplayView_onError(bool hide, bool error) override;

  // --- the attach strip of the reference panel
  pf::View* attachPDFToolbar() const { return m_attachPDFToolbar.get(); }
  pf::PopUpButton* attachPDFPopup() const { return m_attachPDFPopup.get(); }
  pf::Button* attachPDFButton() const { return m_attachPDFButton.get(); }

  // --- commands
  void onPDFSave(pf::Object* sender) override;
  // The file in the desktop's PDF application.
  void OnOpenLinkPDF(pf::Object* sender);
  // The file and its reference to the desktop's mail program.
  void onPDFEmail(pf::Object* sender);
  // The file in a PDF window: the open one is brought to the front.
  void OnOpenPDFWindow(pf::Object* sender);
  void OnPDFShowHideThumbnailPane(pf::Object* sender);
  // The toolbar's search and note toggles: one of them is on at a time.
  void onTogglePopupToolbar(pf::Object* sender);
  void OnNavigateSearch(pf::Object* sender);
  bool validateAction(const pf::Selector& action) const override;

  // --- PDFDocumentOwner
  void reloadPDFDocument(const std::string& path, const pf::Ref<OZPDFDocument>& document) override;

  const pf::MethodTable& methods() const override;

 private:
  pf::Ref<PDFWindowToolbarController> m_toolbarController;
  pf::Ref<pf::View> m_attachPDFToolbar;
  pf::Ref<pf::PopUpButton> m_attachPDFPopup;
  pf::Ref<pf::Button> m_attachPDFButton;
  bool m_bCanSupportThumbView = false;
  std::string m_path;
  std::string m_strRefID;
  PDFViewerWindow* m_pdfWindow = nullptr;
};

}  // namespace Refloom
