#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "app/pdfview/Window/PDFAnnotationListController.h"
#include "app/pdfview/Window/PDFDisplayController.h"
#include "app/pdfview/Window/PDFDisplayView.h"
#include "app/pdfview/Window/PDFDocumentRegistry.h"
#include "app/pdfview/Window/PDFToolbarController.h"
#include "pf/Object.h"
#include "pf/Ref.h"
#include "pf/Weak.h"
#include "pf/ui/Image.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/OutlineView.h"
#include "pf/ui/PopUpButton.h"
#include "pf/ui/ScrollView.h"
#include "pf/ui/TabView.h"
#include "pf/ui/TableView.h"
#include "pf/ui/TextField.h"
#include "pf/ui/View.h"

namespace Refloom {

class PDFViewerHost;

// The message shown for a file that does not open.
std::string PDFCouldNotOpenMessage(const std::string& name);

// The page thumbnails of a pane's navigation side: one row per page of the view it is
// connected to, the page drawn small; choosing a row shows that page. Pages are drawn when
// the table asks for their row and kept until the document or its notes change.
class PDFThumbnailView : public pf::TableView, public pf::TableViewDataSource {
 public:
  static constexpr double kThumbnailHeight = 120;
  explicit PDFThumbnailView(pf::Rect frame);
  ~PDFThumbnailView() override;
  // The kept drawing of a page, drawn now when there is none; null when it does not draw.
  pf::Ref<pf::Image> thumbnailForPage(long index);
  std::size_t keptThumbnails() const { return m_thumbnails.size(); }
  // Connects (or, with null, disconnects) the view whose pages are listed.
  void setPDFView(PDFDisplayView* view);
  PDFDisplayView* PDFView() const { return m_pdfView.get(); }
  long numberOfRowsInTableView(pf::TableView& table) override;
  pf::Value tableView_objectValueForTableColumn_row(pf::TableView& table, pf::TableColumn& column,
                                                    long row) override;
  void tableViewSelectionDidChange(pf::Object* sender);
  const pf::MethodTable& methods() const override;

 private:
  void forgetThumbnails();

  pf::Weak<PDFDisplayView> m_pdfView;
  const void* m_thumbnailsDocument = nullptr;
  std::map<long, pf::Ref<pf::Image>> m_thumbnails;
  std::filesystem::path m_folder;
  unsigned m_drawn = 0;
  pf::Ref<pf::Object> m_observer;
};

// What the PDF tab of the reference window and the PDF pane of a PDF window or of the
// reference panel share: the toolbar strip over the annotating view, the message shown
// instead of a PDF, the navigation side (outline, thumbnails, notes), the commands that act
// on the shown document and their validation. The library is reached through its
// PDFViewerHost (null: nothing is written and nothing asks the library).
class PDFContainerBase : public pf::Object,
                         public PDFDocumentOwner,
                         public PDFDisplayContainer,
                         public PDFToolbarParent,
                         public pf::OutlineViewDataSource {
 public:
  static constexpr double kNavigationWidth = 190;
  static constexpr const char* kNoPDFsMessage = "No PDFs attached to this reference";

  ~PDFContainerBase() override;

  pf::View* view() const { return m_containerView.get(); }
  PDFDisplayView* displayView() const { return m_displayView.get(); }
  PDFDisplayController* displayController() const { return m_displayController.get(); }
  virtual PDFToolbarCommon* toolbar() const = 0;
  pf::TextField* messageView() const { return m_messageView.get(); }
  pf::View* messageEnclosingView() const { return m_messageEnclosingView.get(); }
  pf::TabView* navigationView() const { return m_tabNavView.get(); }
  pf::PopUpButton* navPopup() const { return m_navPopup.get(); }
  pf::OutlineView* outline() const { return m_outline.get(); }
  PDFThumbnailView* thumbView() const { return m_thumbView.get(); }
  pf::TableView* annotationTable() const { return m_annotations.get(); }
  PDFAnnotationListController* annotationList() const { return m_annotationList.get(); }
  PDFViewerHost* libraryDocument() const { return m_pLibraryDocument; }
  // The library the shown file belongs to; also kept weakly, so that nothing asks a library
  // that is being destroyed (its panels go with it).
  void setLibraryDocument(PDFViewerHost* library);
  bool libraryIsAlive() const {
    return m_pLibraryDocument && (!m_libraryTracked || !m_libraryObject.expired());
  }
  // The toolbar's button with that identifier, or null.
  pf::Button* buttonNamed(const std::string& identifier) const {
    return dynamic_cast<pf::Button*>(toolbar()->itemNamed(identifier));
  }

  // --- the display and its message
  void setDisplayMessage(const pf::String& message);
  void hideDisplayView() { hideDisplayView_onError(true, false); }
  void hideDisplayView(bool hide) { hideDisplayView_onError(hide, false); }
  virtual void hideDisplayView_onError(bool hide, bool error);
  bool displayShown() const { return !m_displayContainerView->isHidden(); }
  // Copies the page, the page count and the zoom to the toolbar.
  void updatePDFPage();

  // --- PDFDisplayContainer: the pane controller reports here
  void setZoom(double scaleFactor) override;
  void setCurrentPage(int page) override;
  void setPageCount(int count) override;
  void setAutoCurrentPage(int page);
  void setAutoZoom(double scaleFactor);

  // --- commands
  void onPDFNextPage(pf::Object* sender);
  void onPDFPrevPage(pf::Object* sender);
  // From a menu item a dialog asks; from the toolbar its field's value is taken.
  void onPDFJumpPage(pf::Object* sender);
  void onPDFZoom(pf::Object* sender);
  void onPDFFind(pf::Object* sender);
  void onPDFPrint(pf::Object* sender) { m_displayController->onPDFPrint(sender); }
  void onPDFDecreaseMagnification(pf::Object* sender);
  void onPDFIncreaseMagnification(pf::Object* sender);
  void onPDFRotateClockwise(pf::Object* sender);
  void onPDFRotateCounterClockwise(pf::Object* sender);
  void onPDFFindNext(pf::Object* sender);
  void onPDFFindPrev(pf::Object* sender);
  // The selected text to the pasteboard.
  void onUpdateEditCopy(pf::Object* sender);
  void onAddHighlight(pf::Object* sender);
  void onAddNote(pf::Object* sender);
  void onUpdateShowAnnotations(pf::Object* sender);
  void onUpdateHideAnnotations(pf::Object* sender);
  void onUpdateDeleteNote(pf::Object* sender);
  void onToggleReadingBar(pf::Object* sender);
  // The zoom pop-up acts through onPDFZoom; its own action does nothing.
  void onPDFZoomDropdown(pf::Object* sender) {}
  void onPDFPaperclip(pf::Object* sender) { m_displayController->onPDFPaperclip(sender); }
  // A file is shown from the paperclip menu (OnDisplayPDF:); this command does nothing.
  void onDisplayPDF(pf::Object* sender) {}
  // The navigation side shows the pop-up's chosen page (outline, thumbnails, notes).
  void changePDFNavView(pf::Object* sender);
  virtual void onPDFSave(pf::Object* sender) = 0;

  // --- validation
  // Whether the library answers that it is read-only.
  bool libraryIsReadOnly() const;
  virtual bool validateAction(const pf::Selector& action) const;
  bool validateMenuItem(pf::MenuItem& item);
  bool validateUserInterfaceItem(const pf::Selector& action);
  // Enables the toolbar's buttons after the commands' state.
  void updateToolbarButtons();

  // --- the outline of the shown document
  long outlineView_numberOfChildrenOfItem(pf::OutlineView& outline, pf::Object* item) override;
  pf::Ref<pf::Object> outlineView_child_ofItem(pf::OutlineView& outline, long index,
                                               pf::Object* item) override;
  bool outlineView_isItemExpandable(pf::OutlineView& outline, pf::Object* item) override;
  pf::String outlineView_objectValueForTableColumn_byItem(pf::Object* item) const;
  // The chosen entry's page is shown.
  void outlineViewSelectionDidChange(pf::Object* sender);

  const pf::MethodTable& methods() const override;
  static const pf::MethodTable& classMethods();

 protected:
  PDFContainerBase();
  // Builds the views under the toolbar strip (the subclass made the toolbar first).
  void layOut(pf::Rect frame);
  // The document goes to the view from its first page, at automatic scale; the navigation
  // side follows it.
  void showDocument(const pf::Ref<OZPDFDocument>& document);
  // Notes may be written into the file; else the user hears why not.
  bool checkEditable();
  // A new message in the desktop's mail program with the reference and the file; false,
  // the user told why, when none was made.
  bool emailPDF(const std::string& path, const std::string& refID);
  void reloadNavigation();

  PDFViewerHost* m_pLibraryDocument = nullptr;
  pf::Weak<pf::Object> m_libraryObject;
  // Whether the library is an object whose end the weak reference sees.
  bool m_libraryTracked = false;
  pf::Ref<pf::View> m_containerView;
  pf::Ref<pf::View> m_displayContainerView;
  pf::Ref<pf::ScrollView> m_scroll;
  pf::Ref<PDFDisplayView> m_displayView;
  pf::Ref<PDFDisplayController> m_displayController;
  pf::Ref<pf::View> m_messageEnclosingView;
  pf::Ref<pf::TextField> m_messageView;
  pf::Ref<pf::View> m_navigation;
  pf::Ref<pf::PopUpButton> m_navPopup;
  pf::Ref<pf::TabView> m_tabNavView;
  pf::Ref<pf::OutlineView> m_outline;
  pf::Ref<PDFThumbnailView> m_thumbView;
  pf::Ref<pf::TableView> m_annotations;
  pf::Ref<PDFAnnotationListController> m_annotationList;
  pf::Ref<pf::Object> m_observer;
};

}  // namespace Refloom
