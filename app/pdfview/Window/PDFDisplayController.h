#pragma once

#include <string>
#include <vector>

#include "app/pdfview/Window/PDFDisplayView.h"
#include "pf/Object.h"
#include "pf/String.h"
#include "pf/Weak.h"

namespace Refloom {

// What a pane controller asks of the tab, pane or window that holds it.
class PDFDisplayContainer {
 public:
  // Reads the shown file again, dropping unsaved note changes.
  virtual void revertCurrentDoc() = 0;
  virtual void setZoom(double scaleFactor) = 0;
  // 1-based.
  virtual void setCurrentPage(int page) = 0;
  virtual void setPageCount(int count) = 0;

 protected:
  ~PDFDisplayContainer() = default;
};

// The commands that act on the document a PDF view shows: paging, zoom, rotation, find,
// showing and hiding notes, deleting the selected note, and saving the annotated file with
// the user's consent. Without a view every command does nothing and every query answers its
// neutral value.
class PDFDisplayController : public pf::Object {
 public:
  static constexpr const char* PDFDocumentSavedNotification = "PDFDocumentSaved";

  void setDisplayView(PDFDisplayView* view) { m_displayView = view; }
  PDFDisplayView* displayView() const { return m_displayView.get(); }
  void setContainer(PDFDisplayContainer* container) { m_container = container; }

  // --- queries
  bool hasDocument() const;
  bool isFirstPage() const;
  bool isLastPage() const;
  bool hasSelection() const;
  bool hasMatches() const { return hasDocument() && !m_searchText.empty(); }
  bool hasPageNumber() const { return hasDocument(); }
  bool documentDirty() const;
  bool hasSelectedAnnotation() const;
  bool isShowingAnnotations() const;
  int getCurrentPageNum() const;
  int getPageCount() const;
  // The scale nudged so that 1.0 shows as 100%.
  double actualZoom() const;
  bool zoomSmallestIncrement() const { return actualZoom() <= 0.11; }
  bool zoomLargestIncrement() const { return actualZoom() >= 20.0; }
  const pf::String& searchString() const { return m_searchText; }
  // A shown document can be printed (one whose maker forbade it says so when printed);
  // copying goes through the containers' own command.
  bool canPrint() const { return hasDocument(); }
  bool canCopy() const { return false; }

  // --- commands
  void OnViewNextPage(pf::Object* sender = nullptr);
  void OnViewPrevPage(pf::Object* sender = nullptr);
  void OnViewFirstPage(pf::Object* sender = nullptr);
  void OnViewLastPage(pf::Object* sender = nullptr);
  void deleteSelectedAnnotation();
  // The view's print: the pages with their notes, to where the user chooses.
  void onPDFPrint(pf::Object* sender = nullptr);
  // A 0-based index; false without a view or for a page the document has not.
  bool setCurrentPage(int index);
  // A 1-based page typed by the user; out of range does nothing.
  void onPDFJumpPage(int page);
  // A percentage typed by the user ("150%" gives 150); below 1 it is refused with an alert.
  void onPDFZoom(const pf::String& text);
  void setZoomDisplay(double scaleFactor);
  void onViewRotatePagesClockwise(pf::Object* sender = nullptr);
  void onViewRotatePagesCounterClockwise(pf::Object* sender = nullptr);
  void showAnnotations(bool show);
  // The find field's text: a new text forgets the held one; a non-empty one is searched.
  void onPDFFind(const pf::String& text);
  // Searches the document from the view's selection (without wrapping round); true when
  // something was found. Nothing found is said in an alert.
  bool doViewFind_backwards(const pf::String& text, bool backwards);
  bool doViewFind(const pf::String& text) { return doViewFind_backwards(text, false); }
  void onViewFindNext(pf::Object* sender = nullptr) {
    (void)doViewFind_backwards(m_searchText, false);
  }
  void onViewFindPrevious(pf::Object* sender = nullptr) {
    (void)doViewFind_backwards(m_searchText, true);
  }
  // Writes the notes into the file when the document is dirty and the user agrees; true when
  // the file was written. A record in the trash is never written; declining reverts; a write
  // that fails is said, keeps the changes and answers false.
  bool saveIfUpdated_suppressConfirmationDialog(bool inTrash, bool suppress);
  bool saveIfUpdated(bool inTrash) {
    return saveIfUpdated_suppressConfirmationDialog(inTrash, false);
  }
  // Tells the container the page, the page count and the zoom.
  void update_current_page();
  void onViewFind(const pf::String& text) { (void)doViewFind(text); }
  // Commands a container carries out itself (zoom steps, the paperclip menu) or that need
  // nothing of the pane: they do nothing here.
  void onViewZoomIn(pf::Object* sender) {}
  void onViewZoomOut(pf::Object* sender) {}
  void onPDFZoomDropdown(pf::Object* sender) {}
  void onPDFPaperclip(pf::Object* sender) {}
  void onViewFitPageWidth(pf::Object* sender) {}
  void closeDoc() {}

 private:
  pf::Weak<PDFDisplayView> m_displayView;
  PDFDisplayContainer* m_container = nullptr;
  pf::String m_searchText;
};

// Zoom steps of the toolbars (percent), and the steps before and after a zoom.
const std::vector<int>& toolbarZoomSteps();
const std::vector<int>& dialogZoomSteps();
int nextZoom(const std::vector<int>& steps, double percent);
int prevZoom(const std::vector<int>& steps, double percent);

}  // namespace Refloom
