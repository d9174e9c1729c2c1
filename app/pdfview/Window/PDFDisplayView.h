#pragma once

#include <string>

#include "app/pdfview/Window/OZPDFDocument.h"
#include "pf/Ref.h"
#include "pf/Weak.h"
#include "pf/pdf/Annotation.h"
#include "pf/pdf/Page.h"
#include "pf/pdf/Selection.h"
#include "pf/ui/View.h"

namespace Refloom {

// Tools of the view.
enum PDFToolMode : int {
  TextSelectToolMode = 0,
  HandToolMode = 1,
  SelectToolMode = 2,
  NoteToolMode = 3,
};

// The kind of note the note tool makes.
enum PDFAnnotationMode : int {
  FreeTextAnnotationMode = 0,
  StickyNoteAnnotationMode = 1,
  CircleAnnotationMode = 2,
  SquareAnnotationMode = 3,
  HighlightAnnotationMode = 4,
  UnderlineAnnotationMode = 5,
  StrikeOutAnnotationMode = 6,
  LineAnnotationMode = 7,
  InkAnnotationMode = 8,
};

// The view in which a PDF is read and annotated, as a model: the document shown, the
// current page and scale, the text selection, the active note, the tool, and the dirty flag
// that tells its pane whether notes changed since the file was read or saved. Pages are
// laid out in one column; the drawing is the display's.
class PDFDisplayView : public pf::View {
 public:
  static constexpr const char* PDFAnnotationsChangedOPageNotification =
      "PDFAnnotationsChangedOPageNotification";
  static constexpr const char* PDFUpdateThumbnailNotification = "PDFUpdateThumbnailNotification";
  static constexpr const char* PDFViewPageChangedNotification = "PDFViewPageChangedNotification";
  static constexpr const char* PDFViewScaleChangedNotification = "PDFViewScaleChangedNotification";
  static constexpr const char* PDFDisplayViewSelectionChangedNotification =
      "PDFDisplayViewSelectionChangedNotification";
  static constexpr const char* PDFDisplayViewActiveAnnotationDidChangeNotification =
      "PDFDisplayViewActiveAnnotationDidChangeNotification";
  static constexpr const char* PDFDisplayViewDidAddAnnotationNotification =
      "PDFDisplayViewDidAddAnnotationNotification";
  static constexpr const char* PDFDisplayViewDidRemoveAnnotationNotification =
      "PDFDisplayViewDidRemoveAnnotationNotification";
  static constexpr double kMinimumScale = 0.1;
  static constexpr double kMaximumScale = 64.0;

  PDFDisplayView();
  ~PDFDisplayView() override;

  // --- the document
  // Shows a document (or none) from its first page; the selection, the active note and the
  // dirty flag start afresh.
  void setDocument(const pf::Ref<OZPDFDocument>& document);
  OZPDFDocument* document() const { return m_document.get(); }
  bool documentDirty() const { return m_documentDirty; }
  void setDocumentDirty(bool dirty) { m_documentDirty = dirty; }
  // A page's notes changed here: the document is dirty and every view redraws.
  void annotationsChangedOnPage(pf::pdf::Page* page);

  // --- pages and scale
  pf::pdf::Page* currentPage() const;
  int currentPageIndex() const { return m_currentPage; }
  void goToPage(pf::pdf::Page* page);
  bool canGoToNextPage() const;
  bool canGoToPreviousPage() const;
  void goToNextPage(pf::Object* sender = nullptr);
  void goToPreviousPage(pf::Object* sender = nullptr);
  void goToFirstPage(pf::Object* sender = nullptr);
  void goToLastPage(pf::Object* sender = nullptr);
  double scaleFactor() const { return m_scaleFactor; }
  // Clamped to what the view can show.
  void setScaleFactor(double scale);
  void layoutDocumentView() { setNeedsDisplay(true); }

  // --- text selection
  pf::pdf::Selection* currentSelection() const { return m_selection.get(); }
  void setCurrentSelection(const pf::Ref<pf::pdf::Selection>& selection, bool animate = false);
  void clearSelection() { setCurrentSelection({}); }
  // Shows the selection's first page.
  void scrollSelectionToVisible(pf::Object* sender = nullptr);

  // --- notes
  pf::pdf::Annotation* selectedAnnotation() const { return m_activeAnnotation.get(); }
  bool hasSelectedAnnotation() const { return selectedAnnotation() != nullptr; }
  void setActiveAnnotationOZ(pf::pdf::Annotation* annotation);
  void clearSelectedAnnotation() { setActiveAnnotationOZ(nullptr); }
  // Adds a note to a page of the shown document; it becomes the active note.
  void addAnnotation_toPage(const pf::Ref<pf::pdf::Annotation>& annotation, pf::pdf::Page* page);
  void removeAnnotation(pf::pdf::Annotation* annotation);
  // Removes the active note (nothing without one).
  void deleteSelectedAnnotation();
  // A highlight, underline or strike-out over the current selection, one line a rectangle;
  // null without a selection on the current document.
  pf::Ref<pf::pdf::Annotation> markupWithSelection(pf::pdf::MarkupType type);
  bool hideNotes() const { return m_hideNotes; }
  void setHideNotes(bool hide);
  // Closes every note's pop-up.
  void closePopups();

  // --- tools
  int toolMode() const { return m_toolMode; }
  void setToolMode(int mode);
  int annotationMode() const { return m_annotationMode; }
  void setAnnotationMode(int mode);

 private:
  void postPageChanged();

  pf::Ref<OZPDFDocument> m_document;
  int m_currentPage = 0;
  double m_scaleFactor = 1.0;
  pf::Ref<pf::pdf::Selection> m_selection;
  pf::Weak<pf::pdf::Annotation> m_activeAnnotation;
  bool m_documentDirty = false;
  bool m_hideNotes = false;
  int m_toolMode = TextSelectToolMode;
  int m_annotationMode = HighlightAnnotationMode;
};

}  // namespace Refloom
