/*
 * Holds the state of a PDF view (document, page, scale, selection, active note, tools and whether
 * notes have changed) and keeps the screen and the listeners in step with it. A setter stores the
 * new value, asks for a redraw where one is needed and then posts a notification, so listeners
 * read the new state. Paging ends in goToPage, and adding or removing a note ends in
 * annotationsChangedOnPage, which sets the dirty flag. Views hear one another through the
 * notification center: a change to notes in one repaints the others, and a save clears the dirty
 * flag of views on the same path.
 */
#include "app/pdfview/Window/PDFDisplayView.h"

#include "app/pdfview/Window/AnnotationContentController.h"
#include "app/pdfview/Window/OZNoteExtensions.h"
#include "app/pdfview/Window/OZPageExtensions.h"
#include "app/pdfview/Window/OZTextNoteEditor.h"

#include <algorithm>
#include <cmath>

#include "pf/NotificationCenter.h"
#include "pf/Value.h"

namespace Refloom {

PDFDisplayView::PDFDisplayView() {
  // A separate observer object, so that the view's own observers (its note windows) are
  // removed apart from these.
  makeDisplayMenu();
  initColorMenu();
  m_currentAnnoColor->setImage(pf::make<PDFColorSwatch>(nullptr));
  m_observer = pf::make<pf::Object>();
  pf::NotificationCenter& center = pf::NotificationCenter::defaultCenter();
  const auto on = [&](const char* name, void (PDFDisplayView::*handler)(const pf::Notification&)) {
    // The handler captures a bare this, so it must not be able to run once the view is gone. The
    // registrations are made under m_observer, and that is the object to remove them by.
    center.addObserver(m_observer.get(), name, pf::Value(),
                       [this, handler](const pf::Notification& n) { (this->*handler)(n); });
  };
  on(HideNoteNotification, &PDFDisplayView::receiveHideNoteNotification);
  on(ShowNoteNotification, &PDFDisplayView::receiveShowNoteNotification);
  on(PDFTextToolModeNotification, &PDFDisplayView::receiveTextToolNotification);
  on(PDFACCTextChangedNotification, &PDFDisplayView::receiveACCTextChangedNotification);
  on(PDFDocumentSavedNotification, &PDFDisplayView::receivePDFDocumentSavedNotification);
  on(PDFAnnotationsChangedOPageNotification,
     &PDFDisplayView::receivePDFAnnotationsChangedOPageNotification);
  for (const char* name :
       {PDFDisplayViewDidAddAnnotationNotification, PDFDisplayViewDidRemoveAnnotationNotification,
        PDFDisplayViewDidMoveAnnotationNotification})
    on(name, &PDFDisplayView::receivePDFAnnotationsChangedElsewhereNotification);
}

std::string PDFDisplayView::documentURL() const {
  return m_document ? m_document->path() : std::string();
}

// Views outside a window's tree (a pane not shown) keep their state.
void PDFDisplayView::receiveHideNoteNotification(const pf::Notification&) {
  if (superview()) setHideNotes(true);
}

void PDFDisplayView::receiveShowNoteNotification(const pf::Notification&) {
  if (superview()) setHideNotes(false);
}

void PDFDisplayView::receiveTextToolNotification(const pf::Notification&) {
  if (!superview()) return;
  // The buttons are set apart from the mode, because setToolMode returns at once when the text
  // tool is already chosen.
  setToolButtonstates();
  setToolMode(TextSelectToolMode);
}

void PDFDisplayView::receiveACCTextChangedNotification(const pf::Notification&) {
  m_documentDirty = true;
}

void PDFDisplayView::receivePDFDocumentSavedNotification(const pf::Notification& n) {
  // Another view of the same file saved it, so these notes are in the file too.
  const pf::Value* saved = n.userInfo().find("message");
  // The empty test keeps a view without a file from matching a post whose path is empty too.
  if (saved && saved->isString() && !documentURL().empty() && saved->stringValue() == documentURL())
    m_documentDirty = false;
}

void PDFDisplayView::receivePDFAnnotationsChangedOPageNotification(const pf::Notification&) {
  setNeedsDisplay(true);
}

// The view's own posts are skipped, because annotationsChangedOnPage has already asked for its
// redraw.
void PDFDisplayView::receivePDFAnnotationsChangedElsewhereNotification(const pf::Notification& n) {
  if (n.object().objectValue().get() != this) setNeedsDisplay(true);
}

// Rounds down to a quarter step within 0.25 to 64: 1.3 becomes floor(5.2) / 4 = 1.25. The test is
// written as a negation so that NaN, which fails every comparison, also ends at 0.25.
// setScaleFactor does not round like this; it has limits of its own.
double PDFDisplayView::PDFViewWillChangeScaleFactor_toScale(pf::Object*, double scale) {
  if (!(scale >= 0.25)) return 0.25;
  if (scale > 64) return 64;
  return std::floor(scale * 4) / 4;
}

// The buttons are held weakly, so each use has to check that the button still exists. A new call
// replaces the whole list of note buttons.
void PDFDisplayView::setToolButtons(pf::Button* textSelect, std::vector<pf::Button*> notes,
                                    pf::Button* font) {
  m_textSelectButton = pf::Weak<pf::Button>(textSelect);
  m_noteButtons.clear();
  for (pf::Button* b : notes)
    m_noteButtons.emplace_back(b);
  m_fontButton = pf::Weak<pf::Button>(font);
}

void PDFDisplayView::setToolButtonstates() {
  if (pf::Button* b = m_textSelectButton.get()) b->setState(1);
  for (const pf::Weak<pf::Button>& weak : m_noteButtons)
    if (pf::Button* b = weak.get()) b->setState(0);
  if (pf::Button* b = m_fontButton.get()) b->setEnabled(false);
}

// Null is allowed and leaves the view empty. Windows and editing are ended while m_document is
// still the old one, since they belong to its notes. Scale, tool and the hiding of notes carry
// over to the new document, which is why its pages are given m_hideNotes here.
void PDFDisplayView::setDocument(const pf::Ref<OZPDFDocument>& document) {
  // An edit of the old document's note is dropped with it, and its note windows close.
  removeAnnotationPanels();
  discardEditing();
  m_document = document;
  m_currentPage = 0;
  m_selection = nullptr;
  m_activeAnnotation = nullptr;
  m_documentDirty = false;
  m_highlights.clear();
  m_image = nullptr;
  if (m_document)
    for (int i = 0; i < m_document->pageCount(); ++i)
      if (pf::pdf::Page* page = m_document->pageAtIndex(i))
        page->setDisplaysAnnotations(!m_hideNotes);
  sizeToFit();
  setNeedsDisplay(true);
  postPageChanged();
}

void PDFDisplayView::annotationsChangedOnPage(pf::pdf::Page* page) {
  // The flag is set before the posts, so a listener that asks during them already finds the
  // document dirty.
  m_documentDirty = true;
  setNeedsDisplay(true);
  resetPDFToolTipRects();
  pf::NotificationCenter& center = pf::NotificationCenter::defaultCenter();
  center.post(PDFAnnotationsChangedOPageNotification);
  center.post(PDFUpdateThumbnailNotification);
}

pf::pdf::Page* PDFDisplayView::currentPage() const {
  return m_document ? m_document->pageAtIndex(m_currentPage) : nullptr;
}

// A page of another document is refused, even if it has the same number. Going to the page already
// shown changes nothing and posts nothing.
void PDFDisplayView::goToPage(pf::pdf::Page* page) {
  if (!m_document || !page || page->document() != m_document.get()) return;
  const int index = m_document->indexForPage(page);
  if (index < 0 || index == m_currentPage) return;
  m_currentPage = index;
  sizeToFit();
  setNeedsDisplay(true);
  postPageChanged();
}

// The index is 0-based: in a document of 3 pages index 2 is the last, as 2 + 1 is not below 3.
bool PDFDisplayView::canGoToNextPage() const {
  return m_document && m_currentPage + 1 < m_document->pageCount();
}

bool PDFDisplayView::canGoToPreviousPage() const {
  return m_document && m_currentPage > 0;
}

void PDFDisplayView::goToNextPage(pf::Object*) {
  if (canGoToNextPage()) goToPage(m_document->pageAtIndex(m_currentPage + 1));
}

void PDFDisplayView::goToPreviousPage(pf::Object*) {
  if (canGoToPreviousPage()) goToPage(m_document->pageAtIndex(m_currentPage - 1));
}

void PDFDisplayView::goToFirstPage(pf::Object*) {
  if (m_document) goToPage(m_document->pageAtIndex(0));
}

void PDFDisplayView::goToLastPage(pf::Object*) {
  if (m_document) goToPage(m_document->pageAtIndex(m_document->pageCount() - 1));
}

void PDFDisplayView::setScaleFactor(double scale) {
  // NaN would pass through std::clamp unchanged and then differ from any stored scale, so it has
  // to be stopped here.
  if (!std::isfinite(scale)) return;
  const double clamped = std::clamp(scale, kMinimumScale, kMaximumScale);
  // An unchanged scale posts nothing, so a listener that sets the same scale again does not start
  // a new round.
  if (clamped == m_scaleFactor) return;
  m_scaleFactor = clamped;
  sizeToFit();
  setNeedsDisplay(true);
  resetPDFToolTipRects();
  pf::NotificationCenter::defaultCenter().post(PDFViewScaleChangedNotification,
                                               pf::Value(pf::Ref<pf::Object>(this)));
}

// An empty selection is stored as null, so the other methods need only test the pointer. The page
// is not changed here; scrollSelectionToVisible does that.
void PDFDisplayView::setCurrentSelection(const pf::Ref<pf::pdf::Selection>& selection, bool) {
  m_selection = selection && !selection->isEmpty() ? selection : nullptr;
  setNeedsDisplay(true);
  pf::NotificationCenter::defaultCenter().post(PDFDisplayViewSelectionChangedNotification,
                                               pf::Value(pf::Ref<pf::Object>(this)));
}

// Goes to the first page of the selection. If that page is already shown, goToPage returns and
// nothing moves.
void PDFDisplayView::scrollSelectionToVisible(pf::Object*) {
  if (!m_selection) return;
  const std::vector<pf::pdf::Page*> pages = m_selection->pages();
  if (!pages.empty()) goToPage(pages.front());
}

// Null means no active note. When the open edit cannot be committed, the old note stays active and
// nothing is posted, so a caller cannot take the change for granted.
void PDFDisplayView::setActiveAnnotationOZ(pf::pdf::Annotation* annotation) {
  if (annotation == m_activeAnnotation.get()) return;
  // The open edit ends before another note becomes active.
  if (m_editor && !commitEditing()) return;
  m_activeAnnotation = annotation;
  setCurrentActiveAnnotation(annotation);
  setNeedsDisplay(true);
  pf::NotificationCenter::defaultCenter().post(PDFDisplayViewActiveAnnotationDidChangeNotification,
                                               pf::Value(pf::Ref<pf::Object>(this)));
}

// A refusal is silent: the note then has no page, which is how markupWithSelection tells. The page
// must hold the note before it becomes active and before listeners are told of it.
void PDFDisplayView::addAnnotation_toPage(const pf::Ref<pf::pdf::Annotation>& annotation,
                                          pf::pdf::Page* page) {
  if (!annotation || !page || !m_document || page->document() != m_document.get()) return;
  // A file that cannot take notes (encrypted, damaged) gets none it would then lose.
  if (!m_document->allowsEditing()) return;
  page->addAnnotation(annotation);
  annotation->setShouldDisplay(!m_hideNotes);
  annotationsChangedOnPage(page);
  setActiveAnnotationOZ(annotation.get());
  pf::NotificationCenter::defaultCenter().post(
      PDFDisplayViewDidAddAnnotationNotification, pf::Value(pf::Ref<pf::Object>(this)),
      pf::Value::dictionary({{"annotation", pf::Value(annotation)},
                             {"page", pf::Value(pf::Ref<pf::pdf::Page>(page))}}));
}

void PDFDisplayView::removeAnnotation(pf::pdf::Annotation* annotation) {
  if (!annotation) return;
  pf::pdf::Page* page = annotation->page();
  if (!page || page->document() != m_document.get()) return;
  // Taking the note off the page may drop the last reference to it, and both objects are still
  // needed for the post below.
  const pf::Ref<pf::pdf::Annotation> keep(annotation);
  const pf::Ref<pf::pdf::Page> keepPage(page);
  // The note stops being active while it is still on its page, since that step may first commit an
  // open edit.
  if (m_activeAnnotation.get() == annotation) setActiveAnnotationOZ(nullptr);
  page->removeAnnotation(annotation);
  annotationsChangedOnPage(page);
  pf::NotificationCenter::defaultCenter().post(
      PDFDisplayViewDidRemoveAnnotationNotification, pf::Value(pf::Ref<pf::Object>(this)),
      pf::Value::dictionary({{"annotation", pf::Value(keep)}, {"page", pf::Value(keepPage)}}));
}

// The note's own window closes before the note goes. With nothing selected, removeAnnotation gets
// null and does nothing.
void PDFDisplayView::deleteSelectedAnnotation() {
  if (AnnotationContentController* panel = annotationPanel(selectedAnnotation())) panel->close();
  removeAnnotation(selectedAnnotation());
}

// A selection over three pages can give three notes, each added and announced on its own; the one
// returned is the first that was accepted. Null means that no note was added.
pf::Ref<pf::pdf::Annotation> PDFDisplayView::markupWithSelection(pf::pdf::MarkupType type) {
  if (!m_selection || !m_document) return {};
  pf::Ref<pf::pdf::Annotation> first;
  // One note per page, one rectangle per line of the selection on it.
  for (pf::pdf::Page* page : m_selection->pages()) {
    if (page->document() != m_document.get()) continue;
    pf::Ref<pf::pdf::Annotation> note =
        initOZNoteWithSelection_markupType(*m_selection, type, page);
    if (!note) continue;
    // Only the ranges on this page are gathered, so the note's text does not repeat words marked
    // on another page. The text is set before the note is added, so listeners find it complete.
    pf::Ref<pf::pdf::Selection> onPage = pf::make<pf::pdf::Selection>();
    for (std::size_t i = 0; i < m_selection->numberOfTextRangesOnPage(page); ++i)
      onPage->addSelection(pf::pdf::Selection(page, m_selection->rangeAtIndex_onPage(i, page)));
    note->setContents(cleanedString(*onPage));
    addAnnotation_toPage(note, page);
    if (note->page() && !first) first = note;
  }
  return first;
}

void PDFDisplayView::setHideNotes(bool hide) {
  if (hide == m_hideNotes) return;
  // The flag is kept as well as applied to the pages, because setDocument and addAnnotation_toPage
  // read it for pages and notes that come later.
  m_hideNotes = hide;
  if (m_document)
    for (int i = 0; i < m_document->pageCount(); ++i)
      if (pf::pdf::Page* page = m_document->pageAtIndex(i)) page->setDisplaysAnnotations(!hide);
  // A hidden note should not keep an open window or stay the active one, so both are ended when
  // notes are hidden.
  if (hide) {
    removeAnnotationPanels();
    setActiveAnnotationOZ(nullptr);
  }
  setNeedsDisplay(true);
  resetPDFToolTipRects();
}

// A popup can be met as an annotation of the page or through the note it belongs to, and both ways
// are covered. No redraw is asked for here; showAnnotations lays the view out afterwards.
void PDFDisplayView::closePopups() {
  if (!m_document) return;
  for (int i = 0; i < m_document->pageCount(); ++i) {
    pf::pdf::Page* page = m_document->pageAtIndex(i);
    if (!page) continue;
    for (const pf::Ref<pf::pdf::Annotation>& a : page->annotations()) {
      if (a->kind() == pf::pdf::Annotation::Kind::Popup)
        a->setOpen(false);
      else if (pf::pdf::Annotation* popup = a->popup())
        popup->setOpen(false);
    }
  }
}

void PDFDisplayView::setToolMode(int mode) {
  // The range test relies on TextSelectToolMode being the lowest tool constant and NoteToolMode
  // the highest. A new tool has to lie between them or move the limits.
  if (mode < TextSelectToolMode || mode > NoteToolMode || mode == m_toolMode) return;
  const bool fromText = m_toolMode == TextSelectToolMode || m_toolMode == NoteToolMode;
  // Changing between the text and note tools keeps the selection and the selected note; only the
  // hand and select tools clear them.
  if (fromText && (mode == HandToolMode || mode == SelectToolMode)) {
    if (selectedAnnotation()) clearSelectedAnnotation();
    if (m_selection) clearSelection();
  }
  // Leaving the select tool drops its rectangle.
  if (m_toolMode == SelectToolMode && !(m_selectionRect == pf::Rect())) {
    setCurrentSelectionRect(pf::Rect());
    pf::NotificationCenter::defaultCenter().post(PDFDisplayViewSelectionChangedNotification,
                                                 pf::Value(pf::Ref<pf::Object>(this)));
  }
  // The mode changes after the old tool's selection is cleared and before the post, so listeners
  // and the cursor update see the new tool.
  m_toolMode = mode;
  pf::NotificationCenter::defaultCenter().post(PDFDisplayViewToolModeChangedNotification,
                                               pf::Value(pf::Ref<pf::Object>(this)));
  doUpdateCursor();
  resetPDFToolTipRects();
}

// Like setToolMode, this ignores a mode outside the range or equal to the current one. The view
// then becomes first responder, so that it receives the keys.
void PDFDisplayView::setAnnotationMode(int mode) {
  if (mode < FreeTextAnnotationMode || mode > InkAnnotationMode || mode == m_annotationMode) return;
  m_annotationMode = mode;
  pf::NotificationCenter::defaultCenter().post(PDFDisplayViewAnnotationModeChangedNotification,
                                               pf::Value(pf::Ref<pf::Object>(this)));
  if (pf::Window* w = window()) (void)w->makeFirstResponder(this);
}

// Call this after m_currentPage has changed, as goToPage and setDocument do: the open editor and
// the tooltip areas are placed anew for the page now shown, and only then are listeners told.
void PDFDisplayView::postPageChanged() {
  if (m_editor) m_editor->layout();
  resetPDFToolTipRects();
  pf::NotificationCenter::defaultCenter().post(PDFViewPageChangedNotification,
                                               pf::Value(pf::Ref<pf::Object>(this)));
}

}  // namespace Refloom
