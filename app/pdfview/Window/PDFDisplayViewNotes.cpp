// Notes added, removed and moved between pages in the PDF view, each undoable.
#include <algorithm>
#include <cmath>
#include <string_view>
#include "app/pdfview/Window/OZNoteExtensions.h"
#include "app/pdfview/Window/OZPageExtensions.h"
#include "app/pdfview/Window/OZTextNoteEditor.h"
#include "app/pdfview/Window/PDFDisplayView.h"
#include "pf/NotificationCenter.h"
#include "pf/Value.h"

#include "pf/ui/Application.h"
#include "pf/ui/Button.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/Pasteboard.h"
#include "pf/ui/ScrollView.h"
#include "pf/ui/Window.h"

namespace Refloom {

namespace {

using Kind = pf::pdf::Annotation::Kind;

// Bytes that are not valid UTF-8 give an empty name instead of a failure.
pf::String undoName(const char* name) {
  return pf::String::fromUtf8(name).value_or(pf::String());
}

}  // namespace

// Makes a text note from the selected words, on the first page of the selection. It does nothing
// without a selection or a page, or when the document does not allow editing.
void PDFDisplayView::commentSelection() {
  if (!m_selection || !m_document || !m_document->allowsEditing()) return;
  pf::pdf::Page* page = safeFirstPage(*m_selection);
  if (!page) return;
  const pf::Rect b = m_selection->boundsForPage(page);
  // The note's origin is the upper right corner of the selection's bounds. A selection from (100,
  // 700) to (200, 712) puts it at (200, 712), reaching to (224, 736).
  pf::Ref<pf::pdf::Annotation> note =
      initOZNoteWithBounds(pf::pdf::Annotation::Kind::Text, pf::Rect(b.maxX(), b.maxY(), 24, 24));
  note->setIconType(0);
  note->setContents(cleanedString(*m_selection));
  registerUserName(*note);
  page->addAnnotation(note);
  // A note made while notes are hidden starts hidden too, in step with the others.
  note->setShouldDisplay(!m_hideNotes);
  annotationsChangedOnPage(page);
  // The closure holds a reference, so the note outlives its removal from the page and can be put
  // back by redo.
  undoManager()->registerUndoWithTarget(this,
                                        [this, note] { removeAnnotationUndoably(note.get()); });
  undoManager()->setActionName(undoName("Add Note"));
}

// Makes a shape or free-text note over the selection. An empty result means that no note was
// added: there was no page, editing is not allowed, the mode is not one of the four below, or the
// page did not take the note.
pf::Ref<pf::pdf::Annotation> PDFDisplayView::shapeWithSelection(int mode) {
  pf::pdf::Page* page = currentPage();
  if (!page || !m_document->allowsEditing()) return {};
  pf::Rect b;
  pf::String words;
  if (m_selection) {
    if (pf::pdf::Page* first = safeFirstPage(*m_selection)) {
      // Page, bounds and words are all read here because clearSelection() follows. With no
      // selection the note goes on the current page with a default rectangle.
      page = first;
      b = m_selection->boundsForPage(first);
      words = cleanedString(*m_selection);
    }
    clearSelection();
  }
  Kind kind;
  switch (mode) {
    case FreeTextAnnotationMode:
      kind = Kind::FreeText;
      break;
    case CircleAnnotationMode:
      kind = Kind::Circle;
      break;
    case SquareAnnotationMode:
      kind = Kind::Square;
      break;
    case LineAnnotationMode:
      kind = Kind::Line;
      break;
    default:
      return {};
  }
  pf::Ref<pf::pdf::Annotation> note = initOZNoteWithBounds(kind, b);
  // The stored font is applied to free text alone. When none is stored, the note keeps the font it
  // was made with.
  if (kind == Kind::FreeText)
    if (const std::optional<PDFNoteFont> font = storedNoteFont("FreeTextNoteFont"))
      note->setFont(font->name, font->size);
  if (kind == Kind::FreeText) {
    note->setContents(pf::String::literal("Double-click to edit."));
  } else {
    registerUserName(*note);
    if (!words.empty()) note->setContents(words);
  }
  addAnnotation_toPage(note, page);
  // A note without a page was not added, so no undo step is registered for it.
  if (!note->page()) return {};
  undoManager()->registerUndoWithTarget(this,
                                        [this, note] { removeAnnotationUndoably(note.get()); });
  undoManager()->setActionName(undoName("Add Note"));
  return note;
}

void PDFDisplayView::noteAction(pf::Object*) {
  if (!m_selection) return;
  pf::pdf::Page* page = safeFirstPage(*m_selection);
  if (!page) return;
  const pf::Rect b = m_selection->boundsForPage(page);
  // A selection whose bounds have no width or no height on its first page makes no note.
  if (b.width() > 0 && b.height() > 0) commentSelection();
}

// --- redisplay

PDFDisplayView::PageIndexRange PDFDisplayView::displayedPageIndexRange() const {
  if (!m_document || m_document->pageCount() == 0) return {};
  // One page is shown at a time, so the length is 1. With m_currentPage at 4, a loop from location
  // to location + length visits index 4 alone.
  return {m_currentPage, 1};
}

void PDFDisplayView::setNeedsDisplayInRect_ofPage(const pf::Rect& r, pf::pdf::Page* page) {
  // A page that is not the current one is not on show, so a change there needs no redraw.
  if (!page || page != currentPage()) return;
  const pf::Rect v = convertRect_fromPage(r, page);
  // The scale factor is the size of one page unit in the view, so the area grows by one page unit
  // on each side before it is rounded outwards. At scale 2, an extent from 10.3 to 20.6 becomes 8
  // to 23.
  const double s = m_scaleFactor;
  const double x0 = std::floor(v.minX() - s), y0 = std::floor(v.minY() - s);
  const pf::Rect grown(x0, y0, std::ceil(v.maxX() + s) - x0, std::ceil(v.maxY() + s) - y0);
  const pf::Rect b = bounds();
  // The grown area is cut to the view. When they do not meet, the low edge is not below the high
  // one and no redraw is asked for.
  const double ix0 = std::max(grown.minX(), b.minX()), iy0 = std::max(grown.minY(), b.minY());
  const double ix1 = std::min(grown.maxX(), b.maxX()), iy1 = std::min(grown.maxY(), b.maxY());
  // The platform redraws the whole view; an area off the view needs nothing.
  if (ix1 > ix0 && iy1 > iy0) setNeedsDisplay(true);
}

void PDFDisplayView::setNeedsDisplayForAnnotation_onPage(pf::pdf::Annotation* note,
                                                         pf::pdf::Page* page) {
  if (!note || !page) return;
  // The area comes from displayRect rather than the note's bounds.
  setNeedsDisplayInRect_ofPage(displayRect(*note), page);
  // This runs for a page that is not on show as well, where the redraw request above does nothing.
  annotationsChangedOnPage(page);
}

// --- tool actions

void PDFDisplayView::noteTool(pf::Object* sender, int mode) {
  // A sender that is not a button, such as a menu item, gives null here. The view's own mode then
  // decides below.
  auto* button = dynamic_cast<pf::Button*>(sender);
  if (m_selection) {
    // The selected text becomes a note of the tool's kind; the tool stays as it was.
    if (button) button->setState(0);
    switch (mode) {
      case HighlightAnnotationMode:
        (void)markupWithSelection(pf::pdf::MarkupType::Highlight);
        break;
      case UnderlineAnnotationMode:
        (void)markupWithSelection(pf::pdf::MarkupType::Underline);
        break;
      case StrikeOutAnnotationMode:
        (void)markupWithSelection(pf::pdf::MarkupType::StrikeOut);
        break;
      case StickyNoteAnnotationMode:
        commentSelection();
        break;
      // The remaining modes go to shapeWithSelection, which returns an empty result for a mode it
      // does not know.
      default:
        (void)shapeWithSelection(mode);
        break;
    }
    return;
  }
  // A button says by its state; a menu item turns the tool on unless it is the one on.
  const bool on =
      button ? button->state() != 0 : !(m_toolMode == NoteToolMode && m_annotationMode == mode);
  // Choosing the highlight menu item while the highlight tool is on makes this false, and the view
  // goes back to selecting text. A button with a nonzero state turns its tool on even if it was on
  // already.
  if (on) {
    setToolMode(NoteToolMode);
    setAnnotationMode(mode);
  } else {
    setToolMode(TextSelectToolMode);
  }
}

void PDFDisplayView::onTextSelectTool(pf::Object*) {
  setToolMode(TextSelectToolMode);
}

void PDFDisplayView::onSelectTool(pf::Object*) {
  setToolMode(SelectToolMode);
}

void PDFDisplayView::onHighlightTool(pf::Object* sender) {
  noteTool(sender, HighlightAnnotationMode);
}

void PDFDisplayView::onUnderlineTool(pf::Object* sender) {
  noteTool(sender, UnderlineAnnotationMode);
}

void PDFDisplayView::onStrikeoutTool(pf::Object* sender) {
  noteTool(sender, StrikeOutAnnotationMode);
}

void PDFDisplayView::onStickyNoteTool(pf::Object* sender) {
  noteTool(sender, StickyNoteAnnotationMode);
}

void PDFDisplayView::onSquareTool(pf::Object* sender) {
  noteTool(sender, SquareAnnotationMode);
}

void PDFDisplayView::onCircleTool(pf::Object* sender) {
  noteTool(sender, CircleAnnotationMode);
}

void PDFDisplayView::onLineTool(pf::Object* sender) {
  noteTool(sender, LineAnnotationMode);
}

void PDFDisplayView::onFreeTextTool(pf::Object* sender) {
  noteTool(sender, FreeTextAnnotationMode);
}

// Gives the active note if it may be copied, or null when notes are hidden or the note is not
// movable. The caller gets a plain pointer and no ownership.
pf::pdf::Annotation* PDFDisplayView::copyableAnnotation() const {
  pf::pdf::Annotation* active = m_activeAnnotation.get();
  return active && !m_hideNotes && isMovable(*active) ? active : nullptr;
}

void PDFDisplayView::copy(pf::Object*) {
  std::string words;
  // Text is looked for in three places, and the first that has some wins: the text selection, then
  // the words inside the selected rectangle, then the active note's contents.
  if (m_selection && hasCharacters(*m_selection)) words = m_selection->string().displayUtf8();
  std::optional<std::string> pdf, tiff;
  // The picture forms are made just for the select tool with a rectangle that has an area.
  if (m_toolMode == SelectToolMode && !m_selectionRect.isEmpty()) {
    if (pf::pdf::Page* page = currentSelectionPage()) {
      const pf::Rect& r = m_selectionRect;
      // Rounds outwards to whole units so that nothing at the edges is cut off. A side from 10.4
      // to 20.2 becomes 10 to 21, a width of 11. The text lookup below uses the rectangle as it
      // was drawn.
      const pf::Rect rect(std::floor(r.minX()), std::floor(r.minY()),
                          std::ceil(r.maxX()) - std::floor(r.minX()),
                          std::ceil(r.maxY()) - std::floor(r.minY()));
      // A document whose maker forbade printing gives no PDF of its pages, only their
      // picture and text.
      if (m_document && m_document->allowsPrinting()) pdf = PDFDataForRect(*page, rect);
      tiff = TIFFDataForRect(*page, rect);
      if (words.empty())
        if (pf::Ref<pf::pdf::Selection> text = page->selectionForRect(m_selectionRect))
          words = cleanedString(*text).displayUtf8();
    }
  }
  // The active note goes in our own form, so that Paste makes it again in any PDF view;
  // other programs get its text.
  std::string note;
  if (pf::pdf::Annotation* active = copyableAnnotation()) {
    note = active->dictionaryData();
    if (words.empty()) words = active->contents().displayUtf8();
  }
  std::vector<std::string> types;
  if (!words.empty()) types.push_back(pf::Pasteboard::kStringType);
  if (pdf) types.push_back(pf::Pasteboard::kPdfType);
  if (tiff) types.push_back(pf::Pasteboard::kTiffType);
  if (!note.empty()) types.push_back(pf::Pasteboard::kPdfNoteType);
  // With nothing to copy, the pasteboard keeps what it had.
  if (types.empty()) return;
  // All types are declared together before their data is set, as a pasteboard expects. The tests
  // below must match those that filled the list, or a declared type would have no data.
  pf::Ref<pf::Pasteboard> board = pf::Pasteboard::general();
  (void)board->declareTypes(types, nullptr);
  if (!words.empty()) (void)board->setString(words, pf::Pasteboard::kStringType);
  if (pdf)
    (void)board->setData(pf::Value::Data(pdf->begin(), pdf->end()), pf::Pasteboard::kPdfType);
  if (tiff)
    (void)board->setData(pf::Value::Data(tiff->begin(), tiff->end()), pf::Pasteboard::kTiffType);
  if (!note.empty())
    (void)board->setData(pf::Value::Data(note.begin(), note.end()), pf::Pasteboard::kPdfNoteType);
}

bool PDFDisplayView::canPasteAnnotation() const {
  // Pasting needs an editable document, a current page, notes on show and a note on the
  // pasteboard. When m_readOnlyQuery is not set, the view counts as writable.
  return m_document && m_document->allowsEditing() && !m_hideNotes && currentPage() &&
         !(m_readOnlyQuery && m_readOnlyQuery()) &&
         pf::Pasteboard::general()->hasType(pf::Pasteboard::kPdfNoteType);
}

namespace {

// A pasted note that would lie exactly over one of its kind moves right and down by this,
// as often as it takes, so that each paste shows.
constexpr double kPastedNoteOffset = 10;

bool coversSameKindOfNote(pf::pdf::Page& page, const pf::pdf::Annotation& note,
                          const pf::Rect& at) {
  // Copies travel with five decimals: closer than this is the same place.
  constexpr double near = 0.01;
  for (const pf::Ref<pf::pdf::Annotation>& other : page.annotations()) {
    const pf::Rect b = other->bounds();
    // Type, origin and size must all agree. An edge at 100.004 matches one at 100, while one at
    // 100.02 does not, and a note of another type in the same place does not count.
    if (other->type() == note.type() && std::fabs(b.minX() - at.minX()) < near &&
        std::fabs(b.minY() - at.minY()) < near && std::fabs(b.width() - at.width()) < near &&
        std::fabs(b.height() - at.height()) < near)
      return true;
  }
  return false;
}

// Finds a free place for a pasted note, starting from its own bounds held to the crop box. If the
// original lies at (100, 500), the first paste goes to (110, 490) and the second to (120, 480),
// given room on the page.
pf::Rect pastedNotePlace(pf::pdf::Page& page, const pf::pdf::Annotation& note) {
  const pf::Rect box = page.boundsForBox(pf::pdf::Box::Crop);
  pf::Rect at = OZConstrainRect(note.bounds(), box);
  // The step limit ends the search even on a page crowded with copies, and the last place tried is
  // then used.
  for (int step = 0; step < 1000 && coversSameKindOfNote(page, note, at); ++step) {
    const pf::Rect next =
        OZConstrainRect(pf::Rect(at.minX() + kPastedNoteOffset, at.minY() - kPastedNoteOffset,
                                 at.width(), at.height()),
                        box);
    // Held at the page's corner: it stays there.
    if (next == at) break;
    at = next;
  }
  return at;
}

}  // namespace

// Makes a note from the pasteboard's data and adds it to the current page. An empty result tells
// paste() that nothing was added, whether the data was missing, could not be read as a note, or
// the page did not take it.
pf::Ref<pf::pdf::Annotation> PDFDisplayView::pasteAnnotation() {
  if (!canPasteAnnotation()) return {};
  pf::pdf::Page* page = currentPage();
  const std::optional<pf::Value::Data> data =
      pf::Pasteboard::general()->dataForType(pf::Pasteboard::kPdfNoteType);
  pf::Ref<pf::pdf::Annotation> note =
      data ? pf::pdf::Annotation::noteWithDictionaryData(
                 std::string_view(reinterpret_cast<const char*>(data->data()), data->size()))
           : pf::Ref<pf::pdf::Annotation>();
  if (!note) return {};
  // The place is chosen before the note joins the page, otherwise the note would be found covering
  // itself and be moved for nothing.
  note->setBounds(pastedNotePlace(*page, *note));
  // The pasted note is set to print, whatever its copied data said.
  note->setShouldPrint(true);
  addAnnotation_toPage(note, page);
  if (!note->page()) return {};
  undoManager()->registerUndoWithTarget(this,
                                        [this, note] { removeAnnotationUndoably(note.get()); });
  undoManager()->setActionName(undoName("Add Note"));
  return note;
}

void PDFDisplayView::paste(pf::Object*) {
  if (pasteAnnotation()) return;
  // Nothing on the pasteboard this view can make a note of.
  if (pf::Application* app = pf::Application::sharedIfAny()) app->beep();
}

// The window's undo manager comes first, so the view's steps share a stack with the rest of the
// window. Without one, the view makes its own on first need and keeps it. The pointer returned is
// not null, as callers rely on.
pf::UndoManager* PDFDisplayView::undoManager() {
  if (pf::Window* w = window())
    if (pf::UndoManager* u = w->undoManager()) return u;
  if (!m_undoManager) m_undoManager = pf::make<pf::UndoManager>();
  return m_undoManager.get();
}

// Adds a note of the given mode at the last pointer position, or in the middle of the current
// page's crop box if no position is known, and makes the addition undoable.
pf::Ref<pf::pdf::Annotation> PDFDisplayView::addAnnotationWithType(int mode) {
  pf::pdf::Page* page = currentPage();
  if (!page) return {};
  pf::Point at;
  if (m_lastPointer) {
    const pf::Point p = convertPointFrom(*m_lastPointer, nullptr);
    // The page under or nearest to the pointer replaces the current one, and the point is then
    // converted to that page's coordinates. The two must go together.
    page = pageForPoint_nearest(p, true);
    at = convertPoint_toPage(p, page);
  } else {
    const pf::Rect crop = page->boundsForBox(pf::pdf::Box::Crop);
    // The crop box need not start at zero, so its origin is added. A box from x = 10 with a width
    // of 600 has its middle at 310.
    at = pf::Point{crop.minX() + crop.width() / 2, crop.minY() + crop.height() / 2};
  }
  pf::Ref<pf::pdf::Annotation> note = addAnnotationWithType_defaultPoint(mode, at);
  if (note) {
    const pf::Ref<pf::pdf::Annotation> added = note;
    undoManager()->registerUndoWithTarget(this,
                                          [this, added] { removeAnnotationUndoably(added.get()); });
    undoManager()->setActionName(undoName("Add Note"));
  }
  return note;
}

// Undoing an addition or a removal registers its inverse, so that redo does it again.
void PDFDisplayView::addAnnotationUndoably(const pf::Ref<pf::pdf::Annotation>& annotation,
                                           pf::pdf::Page* page) {
  addAnnotation_toPage(annotation, page);
  // If the note was not added there is nothing to take back, so no step goes on the undo stack.
  if (!annotation->page()) return;
  undoManager()->registerUndoWithTarget(
      this, [this, annotation] { removeAnnotationUndoably(annotation.get()); });
}

void PDFDisplayView::removeAnnotationUndoably(pf::pdf::Annotation* annotation) {
  // A note that has already left its page is skipped, which makes a repeated call harmless and
  // registers no second step.
  if (!annotation || !annotation->page()) return;
  // Both references are taken before the removal: the page may have held the last reference to the
  // note, and the note's link to its page is needed to put it back.
  const pf::Ref<pf::pdf::Annotation> removed(annotation);
  const pf::Ref<pf::pdf::Page> page(annotation->page());
  removeAnnotation(annotation);
  undoManager()->registerUndoWithTarget(
      this, [this, removed, page] { addAnnotationUndoably(removed, page.get()); });
}

void PDFDisplayView::removeActiveAnnotation(pf::Object*) {
  // Works on the selected note, and does nothing if there is none or it is on no page. The undo
  // step puts the note back on the page it came from.
  pf::pdf::Annotation* note = selectedAnnotation();
  if (!note || !note->page()) return;
  const pf::Ref<pf::pdf::Annotation> removed(note);
  const pf::Ref<pf::pdf::Page> page(note->page());
  removeAnnotation(note);
  undoManager()->registerUndoWithTarget(
      this, [this, removed, page] { addAnnotationUndoably(removed, page.get()); });
  undoManager()->setActionName(undoName("Remove Note"));
}

void PDFDisplayView::removeThisAnnotation(pf::Object* sender) {
  auto* item = dynamic_cast<pf::MenuItem*>(sender);
  if (!item) return;
  // The note comes from the menu item itself, not from the selection, so the two may differ. An
  // item that carries another kind of object is ignored.
  auto* note = dynamic_cast<pf::pdf::Annotation*>(item->representedObject().objectValue().get());
  if (!note || !note->page()) return;
  const pf::Ref<pf::pdf::Annotation> removed(note);
  const pf::Ref<pf::pdf::Page> page(note->page());
  removeAnnotation(note);
  undoManager()->registerUndoWithTarget(
      this, [this, removed, page] { addAnnotationUndoably(removed, page.get()); });
  undoManager()->setActionName(undoName("Remove Note"));
}

// Moves a note to another page of the same document. Its bounds are not changed here. A move to
// the page it is already on returns early and leaves no undo step.
void PDFDisplayView::moveAnnotation_toPage(pf::pdf::Annotation* annotation, pf::pdf::Page* page) {
  if (!annotation || !page || !m_document || page->document() != m_document.get()) return;
  pf::pdf::Page* old = annotation->page();
  if (!old || old == page) return;
  // The old page may hold the last reference, so this one keeps the note alive between its removal
  // there and its addition to the new page.
  const pf::Ref<pf::pdf::Annotation> keep(annotation);
  const pf::Ref<pf::pdf::Page> oldPage(old), newPage(page);
  // Undo calls this same method with the old page. That call registers a step of its own, which
  // leads back to the new page, so redo needs no separate code.
  undoManager()->registerUndoWithTarget(
      this, [this, keep, oldPage] { moveAnnotation_toPage(keep.get(), oldPage.get()); });
  undoManager()->setActionName(undoName("Edit Note"));
  old->removeAnnotation(annotation);
  page->addAnnotation(keep);
  // Both pages are reported, because one lost a note and the other gained it.
  annotationsChangedOnPage(oldPage.get());
  annotationsChangedOnPage(page);
  // An open editor has to be laid out again, since its note now belongs to another page.
  if (isEditingAnnotation(annotation)) m_editor->layout();
  // Sent after the move is complete, so observers find the note on its new page. The dictionary
  // carries both pages and the note.
  pf::NotificationCenter::defaultCenter().post(
      PDFDisplayViewDidMoveAnnotationNotification, pf::Value(pf::Ref<pf::Object>(this)),
      pf::Value::dictionary({{"oldPage", pf::Value(oldPage)},
                             {"newPage", pf::Value(newPage)},
                             {"annotation", pf::Value(keep)}}));
}

void PDFDisplayView::scrollAnnotationToVisible(pf::pdf::Annotation* annotation) {
  // A note that is on no page passes null on, and goToRect_onPage then returns at once.
  if (annotation) goToRect_onPage(annotation->bounds(), annotation->page());
}

void PDFDisplayView::goToRect_onPage(const pf::Rect& rect, pf::pdf::Page* page) {
  // A page of another document is refused, as this view cannot show it.
  if (!page || !m_document || page->document() != m_document.get()) return;
  // The page is changed first, so the rectangle is converted and scrolled to with its own page on
  // show.
  if (page != currentPage()) goToPage(page);
  const pf::Rect shown = convertRect_fromPage(rect, page);
  // Goes up through the enclosing views and scrolls the nearest clip view, then stops. A view that
  // is in no clip view does not scroll.
  for (pf::View* v = superview(); v; v = v->superview())
    if (auto* clip = dynamic_cast<pf::ClipView*>(v)) {
      (void)clip->scrollRectToVisible(shown);
      break;
    }
}

}  // namespace Refloom

namespace Refloom {

void PDFDisplayView::removePDFToolTipRects() {
  // Works from a copy of the list, because removeToolTip changes the view's own list during the
  // loop.
  const std::vector<pf::View::ToolTipRect> rects = toolTipRects();
  // An area is removed if this view owns it and it carries a note, the form in which
  // resetPDFToolTipRects adds them. Other tool tips on the view are left alone.
  for (const pf::View::ToolTipRect& r : rects)
    if (r.owner.get() == this && dynamic_cast<pf::pdf::Annotation*>(r.userData.get()))
      removeToolTip(r.tag);
}

void PDFDisplayView::resetPDFToolTipRects() {
  // The old areas go first, so repeated calls do not pile them up. When the document or window is
  // missing or notes are hidden, the call ends with none.
  removePDFToolTipRects();
  if (!m_document || !window() || m_hideNotes) return;
  // The view is its own document view: its areas move with it when it scrolls, so they are
  // cut to its bounds rather than to the part shown now.
  const pf::Rect shown = bounds();
  const PageIndexRange range = displayedPageIndexRange();
  for (int i = range.location; i < range.location + range.length; ++i) {
    pf::pdf::Page* page = m_document->pageAtIndex(i);
    if (!page) continue;
    for (const pf::Ref<pf::pdf::Annotation>& note : page->annotations()) {
      // Sticky notes show their text where they sit; links carry no text of their own.
      if (note->kind() != pf::pdf::Annotation::Kind::Text || !note->shouldDisplay()) continue;
      const pf::Rect r = convertRect_fromPage(note->bounds(), page);
      // Keeps the part of the note that lies inside the view. In a view 500 wide, a note from -6
      // to 18 gets an area from 0 to 18, and one wholly outside is left with no area and is
      // skipped.
      const double x0 = std::max(r.minX(), shown.minX()), x1 = std::min(r.maxX(), shown.maxX());
      const double y0 = std::max(r.minY(), shown.minY()), y1 = std::min(r.maxY(), shown.maxY());
      const pf::Rect area(x0, y0, x1 - x0, y1 - y0);
      if (area.isEmpty()) continue;
      (void)addToolTipRect(area, note->contents().units(), this, note);
    }
  }
}

void PDFDisplayView::removeAllDocLineApperanceStreams() {
  if (!m_document) return;
  // Goes through the whole document, not just the page on show, and leaves notes other than lines
  // as they are. No redraw is asked for here.
  for (int i = 0; i < m_document->pageCount(); ++i)
    if (pf::pdf::Page* page = m_document->pageAtIndex(i))
      for (const pf::Ref<pf::pdf::Annotation>& note : page->annotations())
        if (note->kind() == pf::pdf::Annotation::Kind::Line) note->removeAllAppearanceStreams();
}

}  // namespace Refloom
