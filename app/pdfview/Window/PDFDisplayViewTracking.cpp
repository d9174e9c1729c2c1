// The pointer in the PDF view: the cursor for the pointer's place, and the gestures a press
// starts (the select tool's rectangle, moving, resizing and drawing notes, the hand), each
// stepped by the drags and ended by the release.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>

#include "app/pdfview/Window/OZNoteExtensions.h"
#include "app/pdfview/Window/OZPageExtensions.h"
#include "app/pdfview/Window/PDFDisplayView.h"
#include "pf/EventSource.h"
#include "pf/NotificationCenter.h"
#include "pf/Runtime.h"
#include "pf/Value.h"
#include "pf/Workspace.h"
#include "pf/ui/ScrollView.h"
#include "pf/ui/Window.h"

namespace Refloom {

namespace {

using Kind = pf::pdf::Annotation::Kind;

// The least width and height a resize leaves a note, in page units.
constexpr double kMinimumNoteSize = 8;
constexpr std::uint64_t kStandardModifiers = 0x1E0000;

bool shift(const pf::Event& e) {
  return (e.modifierFlags & pf::ShiftKeyMask) != 0;
}

// A named cursor of the view's own (resize directions, open hand, crosshair).
class OZViewCursor : public pf::Cursor {
 public:
  explicit OZViewCursor(const char* name) : pf::Cursor({}, pf::Point{8, 8}), m_name(name) {}
  const char* name() const { return m_name; }

 private:
  // The pointer is kept, not the characters, so the name must outlive the cursor; the ones given
  // in namedCursor are string literals.
  const char* m_name;
};

// The index is a place in the table below and is not checked: 0 and 1 are the straight resize
// cursors, 2 and 3 the diagonal ones, 4 the open hand, 5 the crosshair. Callers write these
// numbers directly, so a change of order must reach them too. The cursors are made on the first
// call and shared from then on.
pf::Ref<pf::Cursor> namedCursor(int which) {
  static const pf::Ref<pf::Cursor> cursors[] = {
      pf::make<OZViewCursor>("resizeLeftRight"),  pf::make<OZViewCursor>("resizeUpDown"),
      pf::make<OZViewCursor>("resizeDiagonal45"), pf::make<OZViewCursor>("resizeDiagonal135"),
      pf::make<OZViewCursor>("openHand"),         pf::make<OZViewCursor>("crosshair")};
  return cursors[which];
}

// Zero and negative sizes count as empty. The comparisons are negated so that a size that is not a
// number counts as empty as well.
bool isEmptyRect(const pf::Rect& r) {
  return !(r.width() > 0) || !(r.height() > 0);
}

// All four edges belong to the rectangle, so one of zero size still contains its own corner point.
bool contains(const pf::Rect& r, pf::Point p) {
  return p.x >= r.minX() && p.x <= r.maxX() && p.y >= r.minY() && p.y <= r.maxY();
}

// Each edge of r clamped into the box: a rectangle dragged off flattens against the edge.
pf::Rect OZIntersectionRect(const pf::Rect& r, const pf::Rect& box) {
  // With a box from 0 to 100, a rectangle from 90 to 130 is cut to 90 to 100, and one from 120 to
  // 130 becomes 100 to 100, with width 0. The width cannot turn negative, and endSelect can
  // recognise the flattened result as empty.
  const double x0 = std::clamp(r.minX(), box.minX(), box.maxX());
  const double x1 = std::clamp(r.maxX(), box.minX(), box.maxX());
  const double y0 = std::clamp(r.minY(), box.minY(), box.maxY());
  const double y1 = std::clamp(r.maxY(), box.minY(), box.maxY());
  return pf::Rect(x0, y0, x1 - x0, y1 - y0);
}

// Grows the rectangle outwards to whole units: 2.3 to 7.1 becomes 2 to 8. It does not shrink a
// side, so a minimum size applied before it still holds.
pf::Rect integral(const pf::Rect& r) {
  const double x0 = std::floor(r.minX()), y0 = std::floor(r.minY());
  return pf::Rect(x0, y0, std::ceil(r.maxX()) - x0, std::ceil(r.maxY()) - y0);
}

bool isMarkupMode(int mode) {
  return mode == HighlightAnnotationMode || mode == UnderlineAnnotationMode ||
         mode == StrikeOutAnnotationMode;
}

// Goes by the note's type name. Links are not in the list, which is why the hit tests handle them
// apart.
bool isTrackedKind(const pf::pdf::Annotation& note) {
  const std::string type = note.type();
  for (const char* t : {"Square", "Circle", "Line", "Text", "FreeText", "Highlight", "Underline",
                        "StrikeOut", "Ink"})
    if (type == t) return true;
  return false;
}

}  // namespace

// Moves the rectangle into the box instead of cutting it: in a box from 0 to 600, a note at 590
// with width 24 goes to 576. The size is limited to the box first, as otherwise the upper bound of
// the clamp could fall below the lower one.
pf::Rect OZConstrainRect(const pf::Rect& r, const pf::Rect& box) {
  const double w = std::min(r.width(), box.width());
  const double h = std::min(r.height(), box.height());
  const double x = std::clamp(r.minX(), box.minX(), box.maxX() - w);
  const double y = std::clamp(r.minY(), box.minY(), box.maxY() - h);
  return pf::Rect(x, y, w, h);
}

pf::Point OZConstrainPointInRect(pf::Point p, const pf::Rect& box) {
  return pf::Point{std::clamp(p.x, box.minX(), box.maxX()),
                   std::clamp(p.y, box.minY(), box.maxY())};
}

// --- the select tool

pf::Rect PDFDisplayView::currentSelectionRect() const {
  // The rectangle may still be held while another tool is on; it is only reported in the select
  // tool.
  return m_toolMode == SelectToolMode ? m_selectionRect : pf::Rect();
}

// Ignored outside the select tool. Rectangle and page go together: an empty rectangle clears both,
// and a rectangle set while no page is chosen takes the current page. No change notification is
// posted from here, unlike in trackSelect.
void PDFDisplayView::setCurrentSelectionRect(const pf::Rect& rect) {
  if (m_toolMode != SelectToolMode) return;
  if (!(rect == m_selectionRect)) setNeedsDisplay(true);
  if (isEmptyRect(rect)) {
    m_selectionRect = pf::Rect();
    m_selectionPageIndex = NSNotFound;
    return;
  }
  m_selectionRect = rect;
  if (m_selectionPageIndex == NSNotFound && currentPage())
    m_selectionPageIndex = std::size_t(m_currentPage);
}

// NSNotFound in the index means that no page is chosen, and it must be tested before the index is
// narrowed to an int.
pf::pdf::Page* PDFDisplayView::currentSelectionPage() const {
  if (m_selectionPageIndex == NSNotFound || !m_document) return nullptr;
  return m_document->pageAtIndex(int(m_selectionPageIndex));
}

// Choosing no page drops the rectangle as well. Choosing a page keeps a rectangle that is already
// there, in the new page's coordinates, and otherwise selects the page's whole crop box.
void PDFDisplayView::setCurrentSelectionPage(pf::pdf::Page* page) {
  if (m_toolMode != SelectToolMode) return;
  if (!page) {
    if (m_selectionPageIndex != NSNotFound) setNeedsDisplay(true);
    m_selectionPageIndex = NSNotFound;
    m_selectionRect = pf::Rect();
    return;
  }
  const std::size_t index = std::size_t(page->index());
  if (index != m_selectionPageIndex) setNeedsDisplay(true);
  m_selectionPageIndex = index;
  if (isEmptyRect(m_selectionRect)) m_selectionRect = page->boundsForBox(pf::pdf::Box::Crop);
}

// Decides what a press of the select tool will do and records it in m_tracking for trackSelect. A
// press on a handle resizes, one inside the rectangle moves it (handle 0), and one elsewhere
// starts a new rectangle at the press point.
void PDFDisplayView::doSelectWithEvent(const pf::Event& e) {
  const pf::Point p = convertPointFrom(pf::Point{e.x, e.y}, nullptr);
  pf::pdf::Page* page = pageForPoint_nearest(p, false);
  if (!page) {
    doNothingWithEvent(e);
    return;
  }
  // The reach of a handle is 4 units in the view at every zoom, so it is divided by the scale: at
  // scale 2 it is 2 page units.
  const double m = 4 / m_scaleFactor;
  if (m_selectionPageIndex != std::size_t(page->index())) setNeedsDisplay(true);
  m_selectionPageIndex = std::size_t(page->index());
  const pf::Point s = convertPoint_toPage(p, page);
  Tracking t;
  t.gesture = Gesture::Select;
  t.from = s;
  if (isEmptyRect(m_selectionRect)) {
    m_selectionRect = pf::Rect(s.x, s.y, 0, 0);
    // A handle is a sum of bits for the edges it moves: 1 for the smaller x, 2 for the smaller y,
    // 4 for the larger x, 8 for the larger y. So 6 moves the larger x and the smaller y.
    t.handle = 6;
    t.startedEmpty = true;
  } else {
    t.handle = OZResizeHandleForPointFromRect(s, m_selectionRect, m);
    if (t.handle == 0 && !contains(m_selectionRect, s)) {
      m_selectionRect = pf::Rect(s.x, s.y, 0, 0);
      setNeedsDisplay(true);
      t.handle = 6;
      t.startedEmpty = true;
    }
  }
  // Taken after a possible restart above, since trackSelect works out each step from this
  // rectangle and not from the last one shown.
  t.original = m_selectionRect;
  m_cursor = t.handle ? cursorForResizeHandle_rotation(t.handle, page->rotation())
                      : pf::Cursor::closedHandCursor();
  m_tracking = t;
}

// Runs for every drag and once more on release. The result is worked out from the original
// rectangle and the whole distance since the press, so rounding does not pile up and dragging back
// restores what was there.
void PDFDisplayView::trackSelect(const pf::Event& e) {
  pf::pdf::Page* page = currentSelectionPage();
  if (!page) return;
  const pf::Point p = convertPoint_toPage(convertPointFrom(pf::Point{e.x, e.y}, nullptr), page);
  const double dx = p.x - m_tracking.from.x, dy = p.y - m_tracking.from.y;
  const pf::Rect o = m_tracking.original;
  const double X = o.minX(), Y = o.minY(), W = o.width(), H = o.height();
  const pf::Rect box = page->boundsForBox(pf::pdf::Box::Crop);
  const unsigned h = m_tracking.handle;
  pf::Rect r;
  if (h == 0) {
    r = pf::Rect(X + dx, Y + dy, W, H);
  } else if (!shift(e)) {
    // Works on one axis, with lo and hi as the bits of its two edges. Position 100, size 50 and
    // the low edge dragged by 70 give position 170 and size -20; the flip turns that into 150 and
    // 20, so the opposite edge stays at 150.
    auto axis = [](unsigned hv, unsigned lo, unsigned hi, double pos, double size, double d,
                   double& outPos, double& outSize) {
      outPos = pos;
      outSize = size;
      if (hv & hi) outSize = size + d;
      if (hv & lo) {
        outPos = pos + d;
        outSize = size - d;
      }
      // Dragged through the opposite edge: the rectangle flips.
      if (outSize < 0) {
        outPos += outSize;
        outSize = -outSize;
      }
    };
    double x, w, y, hh;
    axis(h, 1, 4, X, W, dx, x, w);
    axis(h, 2, 8, Y, H, dy, y, hh);
    r = pf::Rect(x, y, w, hh);
  } else {
    // Shift makes a square. These are the signed sides the drag asks for; a negative one means
    // that the pointer has passed the opposite edge.
    const double cw = (h & 1) ? W - dx : (h & 4) ? W + dx : W;
    const double ch = (h & 2) ? H - dy : (h & 8) ? H + dy : H;
    const bool horizontal = (h & 5) != 0, vertical = (h & 10) != 0;
    // A corner follows the longer side: 50 by 30, dragged by 20 and 5 at handle 12, asks for 70
    // and 35 and becomes 70 square. An edge handle follows its own axis, and the other side takes
    // the same length.
    double s = horizontal && vertical ? std::max(std::fabs(cw), std::fabs(ch))
               : horizontal           ? std::fabs(cw)
                                      : std::fabs(ch);
    // The square stays in the box on the side it grows towards.
    if (h & 1)
      s = std::min(s, cw >= 0 ? X + W - box.minX() : box.maxX() - (X + W));
    else
      s = std::min(s, cw >= 0 ? box.maxX() - X : X - box.minX());
    if (h & 2)
      s = std::min(s, ch >= 0 ? Y + H - box.minY() : box.maxY() - (Y + H));
    else
      s = std::min(s, ch >= 0 ? box.maxY() - Y : Y - box.minY());
    // The edge opposite the handle stays put, and a negative side puts the square beyond it. For
    // handle 1 with X 100, W 50 and dx 70, cw is -20, so the square is 20 wide and starts at 150.
    const double x = (h & 1) ? (cw >= 0 ? X + W - s : X + W) : (cw < 0 ? X - s : X);
    const double y = (h & 2) ? (ch >= 0 ? Y + H - s : Y + H) : (ch < 0 ? Y - s : Y);
    r = pf::Rect(x, y, s, s);
  }
  // A moved rectangle is cut at the page edge too, but m_tracking.original keeps the full size, so
  // it comes back when dragged inwards.
  m_selectionRect = OZIntersectionRect(r, box);
  setNeedsDisplay(true);
  pf::NotificationCenter::defaultCenter().post(PDFDisplayViewSelectionChangedNotification,
                                               pf::Value(pf::Ref<pf::Object>(this)));
}

// A press without a drag leaves a new rectangle at zero size, so a click outside the old one
// clears the selection. Listeners are told here only of the clearing; trackSelect has already
// posted the last rectangle.
void PDFDisplayView::endSelect() {
  if (isEmptyRect(m_selectionRect)) {
    m_selectionRect = pf::Rect();
    m_selectionPageIndex = NSNotFound;
    pf::NotificationCenter::defaultCenter().post(PDFDisplayViewSelectionChangedNotification,
                                                 pf::Value(pf::Ref<pf::Object>(this)));
  }
  setNeedsDisplay(true);
}

// --- cursors

pf::Ref<pf::Cursor> PDFDisplayView::openHandCursor() {
  return namedCursor(4);
}

pf::Ref<pf::Cursor> PDFDisplayView::crosshairCursor() {
  return namedCursor(5);
}

// Returns a null reference for handle 0 and for sums that name no edge or corner, so callers can
// test the result to learn whether there is a handle.
pf::Ref<pf::Cursor> PDFDisplayView::cursorForResizeHandle_rotation(unsigned handle, int rotation) {
  // A quarter turn of the page swaps the directions. The second remainder brings negative angles
  // into range: -90 gives 90, which is not upright, just like 270.
  const bool upright = ((rotation % 180) + 180) % 180 == 0;
  switch (handle) {
    case 1:
    case 4:
      return namedCursor(upright ? 0 : 1);
    case 2:
    case 8:
      return namedCursor(upright ? 1 : 0);
    // Handles 3 and 12 are the two ends of one diagonal, 6 and 9 those of the other, so each pair
    // shares a cursor.
    case 3:
    case 12:
      return namedCursor(upright ? 2 : 3);
    case 6:
    case 9:
      return namedCursor(upright ? 3 : 2);
    default:
      return {};
  }
}

// The nearest clip view above this one decides what can be seen; outside a scroll view the whole
// bounds count.
pf::Rect PDFDisplayView::visibleContentRect() const {
  for (pf::View* v = superview(); v; v = v->superview())
    if (auto* clip = dynamic_cast<pf::ClipView*>(v)) return clip->documentVisibleRect();
  return bounds();
}

// A null result means there is nothing to say about the cursor, and mouseMoved and doUpdateCursor
// then leave the present one. The tests follow the order in which a press is handled, so that the
// cursor foretells what the press will do.
pf::Ref<pf::Cursor> PDFDisplayView::getCursorForEvent(const pf::Event& e) const {
  if (!m_document || m_document->isLocked()) return {};
  const pf::Point p = convertPointFrom(pf::Point{e.x, e.y}, nullptr);
  if (!contains(visibleContentRect(), p) || (e.modifierFlags & pf::CommandKeyMask))
    return pf::Cursor::arrowCursor();
  pf::pdf::Page* page = pageForPoint_nearest(p, false);
  // Without a page this stays a view point; the branches below use it only once they have a page.
  const pf::Point at = page ? convertPoint_toPage(p, page) : p;
  switch (m_toolMode) {
    case HandToolMode:
      if (page)
        for (const auto& note : page->annotations())
          if (note->type() == "Link" && contains(note->bounds(), at))
            return pf::Cursor::pointingHandCursor();
      return openHandCursor();
    case SelectToolMode: {
      if (!page) return openHandCursor();
      // The reach is the same as in doSelectWithEvent; if the two differed, the cursor would
      // promise a handle that the press does not find.
      const unsigned h = OZResizeHandleForPointFromRect(at, m_selectionRect, 4 / m_scaleFactor);
      if (pf::Ref<pf::Cursor> c = cursorForResizeHandle_rotation(h, page->rotation())) return c;
      return contains(m_selectionRect, at) ? openHandCursor() : crosshairCursor();
    }
    case TextSelectToolMode:
    case NoteToolMode: {
      pf::pdf::Annotation* active = selectedAnnotation();
      const bool onPage = active && page && active->page() == page;
      // Handles are tried before the body of the note, and only for the active note when it lies
      // on the page under the pointer.
      unsigned h = 0;
      if (onPage && isResizable(*active))
        h = resizeHandleForPoint_scaleFactor(*active, at, m_scaleFactor);
      if (h) return cursorForResizeHandle_rotation(h, page->rotation());
      if (onPage && isMovable(*active) && Refloom::hitTest(*active, at)) return openHandCursor();
      if (!page) return openHandCursor();
      return m_toolMode == NoteToolMode ? cursorForNoteToolMode() : pf::Ref<pf::Cursor>();
    }
    default:
      return {};
  }
}

void PDFDisplayView::doUpdateCursor() {
  // The pointer where the view last saw it.
  if (!m_lastPointer) return;
  pf::Event e;
  e.type = pf::EventType::MouseMoved;
  e.x = m_lastPointer->x;
  e.y = m_lastPointer->y;
  if (pf::Ref<pf::Cursor> c = getCursorForEvent(e)) m_cursor = c;
}

void PDFDisplayView::mouseMoved(const pf::Event& e) {
  // Kept in the event's own coordinates and converted again at each use, so doUpdateCursor finds
  // the right place in the view after it has scrolled.
  m_lastPointer = pf::Point{e.x, e.y};
  if (pf::Ref<pf::Cursor> c = getCursorForEvent(e)) m_cursor = c;
}

// --- notes under the pointer

void PDFDisplayView::selectAnnotation(pf::pdf::Annotation* annotation) {
  // A note that is on no page, or on a page of another document, is ignored.
  pf::pdf::Page* page = annotation ? annotation->page() : nullptr;
  if (!page || page->document() != m_document.get()) return;
  setActiveAnnotationOZ(annotation);
  goToPage(page);
  setNeedsDisplay(true);
}

// Goes by the bounds alone, not by the drawn shape as doSelectAnnotationWithEvent does. It starts
// no gesture; it makes the note active and posts the hit with the note in it.
bool PDFDisplayView::selectAnnotationWithEvent(const pf::Event& e) {
  const pf::Point p = convertPointFrom(pf::Point{e.x, e.y}, nullptr);
  pf::pdf::Page* page = pageForPoint_nearest(p, true);
  if (!page || !page->displaysAnnotations()) return false;
  const pf::Point at = convertPoint_toPage(p, page);
  // The smallest note under the point wins, so that a note inside a larger shape can be
  // reached; ink is left to the pointer's own tracking.
  pf::pdf::Annotation* hit = nullptr;
  double hitArea = 0;
  for (const pf::Ref<pf::pdf::Annotation>& note : page->annotations()) {
    if (!isTrackedKind(*note) || note->type() == "Ink" || !note->bounds().contains(at)) continue;
    const double area = note->bounds().width() * note->bounds().height();
    // A 20 by 20 note (400) wins over the 100 by 100 shape (10000) around it. With equal areas the
    // earlier one in the page's list stays.
    if (!hit || area < hitArea) {
      hit = note.get();
      hitArea = area;
    }
  }
  if (!hit) return false;
  setActiveAnnotationOZ(hit);
  pf::NotificationCenter::defaultCenter().post(
      PDFViewAnnotationHitNotification, pf::Value(pf::Ref<pf::Object>(this)),
      pf::Value::dictionary({{"PDFAnnotationHit", pf::Value(pf::Ref<pf::pdf::Annotation>(hit))}}));
  setNeedsDisplay(true);
  return true;
}

// Returns true when the press is taken: either a note is now active, or the choice is put off with
// the WaitForDrag gesture, which the caller must check for. False sends the press on to
// mouseDownWithoutNote.
bool PDFDisplayView::doSelectAnnotationWithEvent(const pf::Event& e) {
  const pf::Point p = convertPointFrom(pf::Point{e.x, e.y}, nullptr);
  pf::pdf::Page* page = pageForPoint_nearest(p, true);
  if (!page) return false;
  const pf::Point at = convertPoint_toPage(p, page);
  pf::pdf::Annotation* hit = nullptr;
  pf::pdf::Annotation* active = selectedAnnotation();
  // The handles of the active note come before all other notes, even where another one lies on top
  // of them. They do not count while an editor is open.
  if (active && active->page() == page && !m_editor && isResizable(*active) &&
      resizeHandleForPoint_scaleFactor(*active, at, m_scaleFactor))
    hit = active;
  if (!hit) {
    // Topmost first. A link is reached through the bounds of a note that the press misses
    // (the empty part of a line's box) in the text tool and the markup modes.
    bool covered = false;
    const auto& notes = page->annotations();
    for (auto it = notes.rbegin(); it != notes.rend(); ++it) {
      pf::pdf::Annotation& note = **it;
      if (isTrackedKind(note)) {
        if (Refloom::hitTest(note, at) && !isEditingAnnotation(&note)) {
          hit = &note;
          break;
        }
        if (contains(note.bounds(), at)) covered = true;
        continue;
      }
      if (note.kind() == Kind::Link && contains(note.bounds(), at)) {
        if (covered && (m_toolMode == TextSelectToolMode || isMarkupMode(m_annotationMode)))
          hit = &note;
        // The search ends at the link whether or not it was taken, so notes beneath it are not
        // reached.
        break;
      }
    }
  }
  if (!hit) return false;
  // With the notes hidden, the press only changes which one is active: no copy, no waiting for a
  // drag. mouseDownOnNote refuses to move it as well.
  if (m_hideNotes) {
    if (hit != selectedAnnotation()) setActiveAnnotationOZ(hit);
    return true;
  }
  // Option takes a copy of a movable note along, every property kept; a note that cannot
  // be rebuilt is moved itself.
  if ((e.modifierFlags & pf::OptionKeyMask) && isMovable(*hit))
    if (pf::Ref<pf::pdf::Annotation> copy = initOZNoteWithProperties(OZNoteProperties(*hit))) {
      registerUserName(*copy);
      addAnnotation_toPage(copy, page);
      // Having a page shows that the copy was really added. If it was not, the code falls through
      // and the press applies to the original note.
      if (copy->page()) {
        undoManager()->registerUndoWithTarget(
            this, [this, copy] { removeAnnotationUndoably(copy.get()); });
        undoManager()->setActionName(pf::String::literal("Add Note"));
        // The copy must be the active note before returning, because the drag that follows moves
        // whatever is active.
        if (copy.get() != selectedAnnotation()) setActiveAnnotationOZ(copy.get());
        return true;
      }
    }
  const bool inkMode = m_toolMode == NoteToolMode && m_annotationMode == InkAnnotationMode;
  const bool shiftOrControl = (e.modifierFlags & (pf::ShiftKeyMask | pf::ControlKeyMask)) != 0;
  // Ink mode waits as well, unless the press is a plain one on the note that is already active;
  // that one is selected at once and can be moved.
  if (isMarkup(*hit) || (inkMode && (shiftOrControl || hit != selectedAnnotation()))) {
    // A drag from here selects text (or draws): the next event decides, looked at where it
    // is already queued, else awaited as the gesture's next step.
    const std::uint64_t dragOrUp = pf::eventMaskOf(pf::EventType::LeftMouseDragged) |
                                   pf::eventMaskOf(pf::EventType::LeftMouseUp);
    const std::optional<pf::Event> next = pf::Runtime::current().eventSource().peek(dragOrUp);
    // The drag is already there, so the press counts as one beside the note, and the caller goes
    // on with mouseDownWithoutNote.
    if (next && next->type == pf::EventType::LeftMouseDragged) return false;
    // Nothing is queued yet, so the note and the press are put aside: mouseDragged replays the
    // press as one beside the note, mouseUp as one on it. The note is held weakly, since it may be
    // gone by then. A release already in the queue skips this and selects the note directly.
    if (!next) {
      m_tracking = Tracking();
      m_tracking.gesture = Gesture::WaitForDrag;
      m_tracking.waiting = pf::Weak<pf::pdf::Annotation>(hit);
      m_tracking.press = e;
      return true;
    }
  }
  selectHitAnnotation(hit, e);
  return true;
}

// Shift joins the pressed note to the active one where that is possible. If no joined note comes
// back, the pressed note simply becomes active.
void PDFDisplayView::selectHitAnnotation(pf::pdf::Annotation* hit, const pf::Event& e) {
  pf::pdf::Annotation* active = selectedAnnotation();
  if (shift(e) && active && hit != active)
    if (pf::Ref<pf::pdf::Annotation> joined = joinAnnotations(*active, *hit)) hit = joined.get();
  if (hit != selectedAnnotation()) setActiveAnnotationOZ(hit);
}

// Joins two notes of the same type on the same page: markup by merging the selected text, ink by
// putting the strokes of both into one list. For other types no joined note is made and the result
// is null. Nothing on the page changes until the new note exists.
pf::Ref<pf::pdf::Annotation> PDFDisplayView::joinAnnotations(pf::pdf::Annotation& active,
                                                             pf::pdf::Annotation& hit) {
  pf::pdf::Page* page = active.page();
  if (!page || hit.page() != page || active.type() != hit.type()) return {};
  if ((m_document && !m_document->allowsEditing()) || (m_readOnlyQuery && m_readOnlyQuery()))
    return {};
  pf::Ref<pf::pdf::Annotation> joined;
  if (isMarkup(active)) {
    pf::Ref<pf::pdf::Selection> both = selection(active);
    const pf::Ref<pf::pdf::Selection> other = selection(hit);
    if (!both || !other) return {};
    both->addSelection(*other);
    joined = initOZNoteWithSelection_markupType(*both, active.markupType(), page);
    if (joined) joined->setContents(cleanedString(*both));
  } else if (active.kind() == Kind::Ink) {
    std::vector<std::vector<pf::Point>> paths = pagePaths(active);
    for (std::vector<pf::Point>& path : pagePaths(hit))
      paths.push_back(std::move(path));
    joined = initOZNoteWithPaths(paths);
    if (joined) {
      // The joined ink takes its text, border and, further down, colour from the active note;
      // those of the other note are not carried over.
      joined->setContents(active.contents());
      joined->setBorder(active.border());
    }
  }
  if (!joined) return {};
  joined->setColor(active.color());
  registerUserName(*joined);
  // Both notes are held until the undo group is closed, so taking them off the page cannot destroy
  // them halfway.
  const pf::Ref<pf::pdf::Annotation> keepActive(&active);
  const pf::Ref<pf::pdf::Annotation> keepHit(&hit);
  // One step undoes the join whole: both notes back, the joined one gone.
  pf::UndoManager* undo = undoManager();
  undo->beginUndoGrouping();
  // The pressed note goes first. The active note is removed through removeActiveAnnotation, which
  // is not told which note to take, so it must still be the active one at that point.
  removeAnnotationUndoably(&hit);
  removeActiveAnnotation(nullptr);
  addAnnotation_toPage(joined, page);
  if (joined->page())
    undo->registerUndoWithTarget(this, [this, joined] { removeAnnotationUndoably(joined.get()); });
  undo->setActionName(pf::String::literal("Join Notes"));
  undo->endUndoGrouping();
  return joined->page() ? joined : pf::Ref<pf::pdf::Annotation>();
}

// A link with a page target stops there, even if the document has no such page; the address is
// looked at only when there is no page target.
void PDFDisplayView::followLink(const pf::pdf::Annotation& link) {
  if (const std::optional<int> target = link.linkPage()) {
    if (m_document)
      if (pf::pdf::Page* page = m_document->pageAtIndex(*target)) goToPage(page);
    return;
  }
  // A file's link opens only a web or mail address, never a program or a local file.
  const std::string& uri = link.linkURI();
  const auto scheme = [&uri](const char* s) {
    const std::string prefix(s);
    if (uri.size() < prefix.size()) return false;
    // The cast is needed because std::tolower is undefined for negative values, which a plain char
    // can have for bytes above 127.
    for (std::size_t i = 0; i < prefix.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(uri[i])) != prefix[i]) return false;
    return true;
  };
  if (scheme("http://") || scheme("https://") || scheme("mailto:"))
    (void)pf::Workspace::shared().openURL(uri);
}

// Records everything trackNote needs to move, resize or draw a note. With an active note it takes
// that note's bounds and the handle under the press; without one it prepares a new note for the
// current note mode.
void PDFDisplayView::doDragAnnotationWithEvent(const pf::Event& e) {
  const pf::Point p = convertPointFrom(pf::Point{e.x, e.y}, nullptr);
  pf::pdf::Page* page = pageForPoint_nearest(p, true);
  if (!page) return;
  const pf::Point at = convertPoint_toPage(p, page);
  Tracking t;
  t.gesture = Gesture::DragNote;
  t.from = at;
  pf::pdf::Annotation* active = selectedAnnotation();
  if (active) {
    t.original = active->bounds();
    t.line = active->kind() == Kind::Line;
    t.handle =
        isResizable(*active) ? resizeHandleForPoint_scaleFactor(*active, at, m_scaleFactor) : 0;
    if (t.line) {
      // A line keeps its end points relative to its bounds. Adding the corner gives page
      // coordinates: a start of (40, 40) in bounds at (60, 160) is (100, 200) on the page.
      const pf::Point o{t.original.minX(), t.original.minY()};
      t.start = pf::Point{std::round(active->startPoint().x + o.x),
                          std::round(active->startPoint().y + o.y)};
      t.end =
          pf::Point{std::round(active->endPoint().x + o.x), std::round(active->endPoint().y + o.y)};
    }
  } else {
    // A new note: drawn from the press point by the drag (a sticky note is moved).
    const pf::Point c{std::round(at.x), std::round(at.y)};
    t.drawing = true;
    if (m_annotationMode == StickyNoteAnnotationMode) {
      t.original = pf::Rect(c.x - 12, c.y - 12, 24, 24);
      (void)addAnnotationWithType_contents_page_bounds(m_annotationMode, pf::String(), page,
                                                       t.original);
      // The sticky note already exists at its full size, centred on the press, so the drag moves
      // it and does not draw it.
      t.drawing = false;
    } else if (m_annotationMode == LineAnnotationMode) {
      t.original = pf::Rect(c.x, c.y, 0, 0);
      // Any handle without bit 1 moves the end of the line, so the start stays at the press point.
      t.handle = 4;
      t.line = true;
      t.start = t.end = c;
    } else {
      // The zero size is a signal: doResizeAnnotation... takes it as a note being drawn and turns
      // the handle to follow the drag.
      t.original = pf::Rect(c.x, c.y, 0, 0);
      t.handle = 6;
    }
  }
  // Where inside the note the press lies. Moving subtracts it again, so the note does not jump to
  // put its corner under the pointer.
  t.offset = pf::Point{at.x - t.original.minX(), at.y - t.original.minY()};
  m_cursor = t.handle ? cursorForResizeHandle_rotation(t.handle, page->rotation())
                      : pf::Cursor::closedHandCursor();
  m_tracking = t;
}

// One step of moving, resizing or drawing a note, also run on release. It acts on the active note,
// so that note must stay active for the whole gesture.
void PDFDisplayView::trackNote(const pf::Event& e) {
  if (m_tracking.drawing && !m_tracking.dragged) {
    // The first drag of a new note starts it small at the press point; the drag sizes it.
    pf::pdf::Page* page = currentPage();
    const pf::Point o{m_tracking.original.minX(), m_tracking.original.minY()};
    // The original has no size here, so its corner is the press point, and this is a square of the
    // minimum size centred on it.
    const pf::Rect small(o.x - 4, o.y - 4, 8, 8);
    pf::Ref<pf::pdf::Annotation> note = m_tracking.placed;
    if (note) {
      // The click has already placed a note at its default size; it is shrunk and reused, so that
      // the drag does not add a second one.
      note->setBounds(small);
      setActiveAnnotationOZ(note.get());
    } else if (page) {
      note =
          addAnnotationWithType_contents_page_bounds(m_annotationMode, pf::String(), page, small);
    }
    if (!note) {
      m_tracking.gesture = Gesture::Nothing;
      return;
    }
    if (m_tracking.line) {
      // Both ends lie in the middle of the 8 by 8 bounds, which is the press point.
      note->setStartPoint(pf::Point{4, 4});
      note->setEndPoint(pf::Point{4, 4});
    }
  }
  // Set after the block above so that it runs once for a gesture. mouseUp reads it to tell a drag
  // from a click.
  m_tracking.dragged = true;
  pf::pdf::Annotation* note = selectedAnnotation();
  if (!note) return;
  if (m_tracking.handle) {
    if (m_tracking.line)
      doResizeLineAnnotationWithEvent_fromPoint_originalStartPoint_originalEndPoint_resizeHandle(
          e, m_tracking.from, m_tracking.start, m_tracking.end, m_tracking.handle);
    else
      doResizeAnnotationWithEvent_fromPoint_originalBounds_resizeHandle(
          e, m_tracking.from, m_tracking.original, m_tracking.handle);
  } else if (m_tracking.line) {
    doMoveLineAnnotationWithEvent_fromPoint_originalStartPoint_originalEndPoint_offset(
        e, m_tracking.from, m_tracking.start, m_tracking.end, m_tracking.offset);
  } else {
    doMoveAnnotationWithEvent_offset(e, m_tracking.offset);
  }
}

void PDFDisplayView::doMoveAnnotationWithEvent_offset(const pf::Event& e, pf::Point offset) {
  pf::pdf::Annotation* note = selectedAnnotation();
  if (!note) return;
  const pf::Rect o = note->bounds();
  const pf::Point p = convertPointFrom(pf::Point{e.x, e.y}, nullptr);
  pf::pdf::Page* page = pageForPoint_nearest(p, true);
  if (!page) return;
  const pf::Point at = convertPoint_toPage(p, page);
  // Pressed at (105, 210) on a note at (100, 200), the offset is (5, 10); a drag to (125.4, 230)
  // then puts the note at (120, 220). Rounding keeps its corner on whole units.
  const pf::Rect r(std::round(at.x - offset.x), std::round(at.y - offset.y), o.width(), o.height());
  note->setBounds(OZConstrainRect(r, page->boundsForBox(pf::pdf::Box::Crop)));
  m_documentDirty = true;
  setNeedsDisplay(true);
}

void PDFDisplayView::
    doMoveLineAnnotationWithEvent_fromPoint_originalStartPoint_originalEndPoint_offset(
        const pf::Event& e, pf::Point, pf::Point, pf::Point, pf::Point offset) {
  // The end points are kept relative to the bounds, so moving the bounds moves the line.
  doMoveAnnotationWithEvent_offset(e, offset);
}

// Works from the bounds at the press and the whole distance since, like trackSelect, but an
// existing note does not flip: it stops at the minimum size. The handle may be changed for the
// caller.
void PDFDisplayView::doResizeAnnotationWithEvent_fromPoint_originalBounds_resizeHandle(
    const pf::Event& e, pf::Point from, const pf::Rect& original, unsigned& handle) {
  pf::pdf::Annotation* note = selectedAnnotation();
  if (!note) return;
  pf::pdf::Page* page = note->page();
  const pf::Rect box = page ? page->boundsForBox(pf::pdf::Box::Crop) : pf::Rect();
  const pf::Point at = convertPoint_toPage(convertPointFrom(pf::Point{e.x, e.y}, nullptr), page);
  const double dx = at.x - from.x, dy = at.y - from.y;
  const double X = original.minX(), Y = original.minY(), W = original.width(),
               H = original.height();
  if (W == 0 && H == 0) {
    // A note being drawn: the handle follows the drag's direction.
    const unsigned turned = (dx >= 0 ? 4u : 1u) + (dy <= 0 ? 2u : 8u);
    if (turned != handle) {
      handle = turned;
      if (page) m_cursor = cursorForResizeHandle_rotation(handle, page->rotation());
    }
  }
  const unsigned h = handle;
  double x = X, y = Y, w = W, hh = H;
  if (!shift(e)) {
    auto axis = [](unsigned hv, unsigned lo, unsigned hi, double pos, double size, double d,
                   double bmin, double bmax, double& outPos, double& outSize) {
      outPos = pos;
      outSize = size;
      if (hv & hi) {
        outSize = size + d;
        if (pos + outSize > bmax) outSize = bmax - pos;
        // The minimum comes after the cut at the box, so it wins where the two disagree.
        outSize = std::max(outSize, kMinimumNoteSize);
      } else if (hv & lo) {
        // The far edge stays fixed. Position 10, size 50, dragged by -30 with the box at 0, gives
        // position 0 and size 60.
        outPos = std::max(bmin, pos + d);
        outSize = pos + d < bmin ? pos + size - bmin : size - d;
        if (outSize < kMinimumNoteSize) {
          // Dragged too far, the edge is set back from the fixed one: position 100, size 50 and a
          // drag of 60 give 160 and -10, which becomes 142 and 8, still ending at 150.
          outPos = outPos + outSize - kMinimumNoteSize;
          outSize = kMinimumNoteSize;
        }
      }
    };
    axis(h, 1, 4, X, W, dx, box.minX(), box.maxX(), x, w);
    axis(h, 2, 8, Y, H, dy, box.minY(), box.maxY(), y, hh);
  } else {
    // The sides the drag asks for, each raised to the minimum before they are compared. A handle
    // on one edge leaves the other side as it was.
    const double cw = (h & 4)   ? std::max(W + dx, kMinimumNoteSize)
                      : (h & 1) ? std::max(W - dx, kMinimumNoteSize)
                                : W;
    const double ch = (h & 8)   ? std::max(H + dy, kMinimumNoteSize)
                      : (h & 2) ? std::max(H - dy, kMinimumNoteSize)
                                : H;
    const bool horizontal = (h & 5) != 0, vertical = (h & 10) != 0;
    double s = horizontal && vertical ? std::max(cw, ch) : horizontal ? cw : ch;
    // The room is measured from the edge that stays fixed. With X 500, a box ending at 612 and a
    // side of 150, the square is cut to 112. The vertical test then works on the side as already
    // cut.
    if (h & 1) {
      if (X + W - s < box.minX()) s = std::max(X + W - box.minX(), kMinimumNoteSize);
    } else if (X + s > box.maxX()) {
      s = std::max(box.maxX() - X, kMinimumNoteSize);
    }
    if (h & 2) {
      if (Y + H - s < box.minY()) s = std::max(Y + H - box.minY(), kMinimumNoteSize);
    } else if (Y + s > box.maxY()) {
      s = std::max(box.maxY() - Y, kMinimumNoteSize);
    }
    // The low handles keep the far edge in place, so the position follows from the final side and
    // has to be worked out last.
    x = (h & 1) ? X + W - s : X;
    y = (h & 2) ? Y + H - s : Y;
    w = hh = s;
  }
  note->setBounds(integral(pf::Rect(x, y, w, hh)));
  m_documentDirty = true;
  setNeedsDisplay(true);
}

// Moves one end of a line and leaves the other where it was at the press, then builds new bounds
// around both. Handle bit 1 means the start, anything else the end.
void PDFDisplayView::
    doResizeLineAnnotationWithEvent_fromPoint_originalStartPoint_originalEndPoint_resizeHandle(
        const pf::Event& e, pf::Point from, pf::Point start, pf::Point end, unsigned handle) {
  pf::pdf::Annotation* note = selectedAnnotation();
  if (!note) return;
  pf::pdf::Page* page = note->page();
  const pf::Rect box = page ? page->boundsForBox(pf::pdf::Box::Crop) : pf::Rect();
  const pf::Point at = convertPoint_toPage(convertPointFrom(pf::Point{e.x, e.y}, nullptr), page);
  const pf::Point d{at.x - from.x, at.y - from.y};
  const bool movesStart = (handle & 1) != 0;
  const pf::Point fixed = movesStart ? end : start;
  pf::Point moving = movesStart ? start : end;
  // The end is kept in the page box before Shift is applied, as the snapping below works from the
  // place it can really have.
  moving = OZConstrainPointInRect(pf::Point{std::floor(moving.x + d.x), std::floor(moving.y + d.y)},
                                  box);
  if (shift(e)) {
    // Vertical, horizontal or at 45 degrees, whichever the drag is nearest.
    pf::Point v{moving.x - fixed.x, moving.y - fixed.y};
    // The way (30, 100) becomes vertical, as 40 is more than 30. The way (50, 100) passes neither
    // test and becomes (50, 50): the diagonal takes the shorter leg, so the end does not run past
    // the pointer on either axis.
    if (0.4 * std::fabs(v.y) > std::fabs(v.x)) {
      v.x = 0;
    } else if (0.4 * std::fabs(v.x) > std::fabs(v.y)) {
      v.y = 0;
    } else {
      const double size = std::min(std::fabs(v.x), std::fabs(v.y));
      v = pf::Point{v.x < 0 ? -size : size, v.y < 0 ? -size : size};
    }
    moving = pf::Point{fixed.x + v.x, fixed.y + v.y};
  }
  const pf::Point s = movesStart ? moving : fixed;
  const pf::Point en = movesStart ? fixed : moving;
  const pf::Point lo{std::min(s.x, en.x), std::min(s.y, en.y)};
  const pf::Point hi{std::max(s.x, en.x), std::max(s.y, en.y)};
  // Leaves room around the line. Ends at (100, 200) and (160, 230) give the corner (60, 160) and a
  // size of 180 by 150.
  pf::Point origin{std::floor(lo.x) - 40, std::floor(lo.y) - 40};
  pf::Size size{std::ceil(hi.x - origin.x) + 80, std::ceil(hi.y - origin.y) + 80};
  if (size.width < kMinimumNoteSize) origin.x = std::floor((s.x + en.x - kMinimumNoteSize) / 2);
  if (size.height < kMinimumNoteSize) origin.y = std::floor((s.y + en.y - kMinimumNoteSize) / 2);
  note->setBounds(pf::Rect(origin.x, origin.y, std::max(size.width, kMinimumNoteSize),
                           std::max(size.height, kMinimumNoteSize)));
  // The ends are stored relative to the corner just set, so bounds and points must be changed
  // together. In the example above, the start is (40, 40) and the end (100, 70).
  note->setStartPoint(pf::Point{s.x - origin.x, s.y - origin.y});
  note->setEndPoint(pf::Point{en.x - origin.x, en.y - origin.y});
  m_documentDirty = true;
  setNeedsDisplay(true);
}

// --- the hand and clicks that do nothing

void PDFDisplayView::doDragWithEvent(const pf::Event& e) {
  Tracking t;
  t.gesture = Gesture::Hand;
  t.windowStart = pf::Point{e.x, e.y};
  const pf::Rect v = visibleContentRect();
  t.scrollOrigin = pf::Point{v.minX(), v.minY()};
  t.original = v;
  m_cursor = pf::Cursor::closedHandCursor();
  m_tracking = t;
}

// Nothing is not the same as None: it swallows the drags until the release, where None lets
// mouseDragged go on to select text.
void PDFDisplayView::doNothingWithEvent(const pf::Event&) {
  m_tracking = Tracking();
  m_tracking.gesture = Gesture::Nothing;
}

// --- the mouse

void PDFDisplayView::mouseDown(const pf::Event& e) {
  const pf::Point p = convertPointFrom(pf::Point{e.x, e.y}, nullptr);
  m_dragStart.reset();
  m_tracking = Tracking();
  m_lastPointer = pf::Point{e.x, e.y};
  // A link made active by the last press is let go.
  if (pf::pdf::Annotation* active = selectedAnnotation(); active && active->kind() == Kind::Link)
    setActiveAnnotationOZ(nullptr);
  if (window()) (void)window()->makeFirstResponder(this);
  pf::pdf::Page* page = pageForPoint_nearest(p, false);
  if (m_toolMode == SelectToolMode) {
    clearSelection();
    doSelectWithEvent(e);
    return;
  }
  if (!page) return;
  if (m_toolMode == HandToolMode) {
    doDragWithEvent(e);
    return;
  }
  if (doSelectAnnotationWithEvent(e)) {
    // While waiting, the press is not decided yet; going on here would overwrite the note and
    // press kept in m_tracking.
    if (m_tracking.gesture != Gesture::WaitForDrag) mouseDownOnNote(e);
    return;
  }
  mouseDownWithoutNote(e);
}

// Called with the note already active, from mouseDown or, for a press that waited, from mouseUp. A
// link is followed, a double click on an editable note opens it, and otherwise a movable note is
// made ready to be dragged.
void PDFDisplayView::mouseDownOnNote(const pf::Event& e) {
  pf::pdf::Annotation* active = selectedAnnotation();
  if (active && active->kind() == Kind::Link) {
    followLink(*active);
    doNothingWithEvent(e);
    return;
  }
  if (e.clickCount == 2 && active && isEditable(*active)) {
    // Ends the gesture before an editor opens, so that the drags and the release of this click do
    // not move the note.
    doNothingWithEvent(e);
    if (active->type() == "FreeText")
      editActiveAnnotation(nullptr);
    else
      doubleMouseDown(e);
    return;
  }
  if (active && isMovable(*active) && !m_hideNotes)
    doDragAnnotationWithEvent(e);
  else
    doNothingWithEvent(e);
}

void PDFDisplayView::mouseDownWithoutNote(const pf::Event& e) {
  const pf::Point p = convertPointFrom(pf::Point{e.x, e.y}, nullptr);
  pf::pdf::Page* page = pageForPoint_nearest(p, false);
  if (!page) return;
  const bool marks = m_annotationMode == HighlightAnnotationMode ||
                     m_annotationMode == UnderlineAnnotationMode ||
                     m_annotationMode == StrikeOutAnnotationMode;
  // Must come before the drag is prepared: doDragAnnotationWithEvent draws a new note only when
  // none is active.
  setActiveAnnotationOZ(nullptr);
  if (m_toolMode == NoteToolMode && !m_hideNotes && !marks &&
      m_annotationMode != InkAnnotationMode) {
    // A click places the note at its default size; a drag draws it instead.
    const pf::Point at = convertPoint_toPage(p, page);
    if (m_annotationMode == StickyNoteAnnotationMode) {
      doDragAnnotationWithEvent(e);
      return;
    }
    // The drag is prepared first, because it replaces m_tracking whole and would wipe the placed
    // note. It also has to run while no note is active.
    doDragAnnotationWithEvent(e);
    m_tracking.placed = addAnnotationWithType_defaultPoint(m_annotationMode, at);
    // No note could be placed, so the rest of the gesture is swallowed instead of trying again on
    // the first drag.
    if (!m_tracking.placed) m_tracking.gesture = Gesture::Nothing;
    return;
  }
  if (m_toolMode == TextSelectToolMode || m_toolMode == NoteToolMode) {
    // A set drag start with no gesture is what tells mouseDragged and mouseUp to select text.
    m_dragStart = p;
    clearSelection();
  }
}

void PDFDisplayView::mouseDragged(const pf::Event& e) {
  if (m_tracking.gesture == Gesture::WaitForDrag) {
    // The press on the note became a drag: it goes on as a press beside any note.
    const pf::Event press = m_tracking.press;
    m_tracking = Tracking();
    // The replayed press sets up fresh state, and the switch below then handles this drag by it,
    // so the first movement is not lost.
    mouseDownWithoutNote(press);
  }
  switch (m_tracking.gesture) {
    case Gesture::Select:
      trackSelect(e);
      return;
    case Gesture::DragNote:
      trackNote(e);
      return;
    case Gesture::Hand: {
      // The visible part moves against the pointer, so the page seems to be held: pressed at 300
      // and now at 280, it goes 20 to the right.
      const double dx = m_tracking.windowStart.x - e.x;
      double dy = m_tracking.windowStart.y - e.y;
      if (isFlipped()) dy = -dy;
      for (pf::View* v = superview(); v; v = v->superview())
        if (auto* clip = dynamic_cast<pf::ClipView*>(v)) {
          // Starts from the part visible at the press, since the distance is also counted from
          // there. Using the present one would add the same distance again at each step.
          const pf::Rect r = m_tracking.original;
          (void)clip->scrollRectToVisible(
              pf::Rect(r.minX() + dx, r.minY() + dy, r.width(), r.height()));
          break;
        }
      return;
    }
    case Gesture::Nothing:
    case Gesture::WaitForDrag:
      return;
    case Gesture::None:
      break;
  }
  if (!m_dragStart || !m_document) return;
  pf::pdf::Page* page = currentPage();
  const pf::Point p = convertPointFrom(pf::Point{e.x, e.y}, nullptr);
  // Both ends are looked up on the current page, so the selection made here stays within one page.
  setCurrentSelection(m_document->selectionFromPage_atPoint_toPage_atPoint(
      page, convertPoint_toPage(*m_dragStart, page), page, convertPoint_toPage(p, page)));
}

void PDFDisplayView::mouseUp(const pf::Event& e) {
  if (m_tracking.gesture == Gesture::WaitForDrag) {
    // A click on the note: it is joined or made active, then the press goes on as one on it.
    const pf::Event press = m_tracking.press;
    pf::Ref<pf::pdf::Annotation> hit = m_tracking.waiting.lock();
    m_tracking = Tracking();
    // The note may have been deleted or taken off its page since the press; then the click does
    // nothing.
    if (hit && hit->page()) {
      selectHitAnnotation(hit.get(), press);
      mouseDownOnNote(press);
    }
    // mouseDownOnNote may have prepared a drag, but the button is already up, so that gesture is
    // dropped at once.
    m_tracking = Tracking();
    m_cursor = getCursorForEvent(e);
    return;
  }
  const Gesture gesture = m_tracking.gesture;
  if (gesture != Gesture::None) {
    if (gesture == Gesture::Select) {
      // The release may lie further on than the last drag, so its place is taken in before the
      // selection is closed.
      trackSelect(e);
      endSelect();
    }
    // A click that did not move leaves the note as it is and reports no change to the page.
    if (gesture == Gesture::DragNote && m_tracking.dragged) {
      trackNote(e);
      if (pf::pdf::Annotation* note = selectedAnnotation()) {
        // A shape drawn or moved over text takes that text.
        autoUpdateString(*note);
        if (pf::pdf::Page* page = note->page()) annotationsChangedOnPage(page);
      }
    }
    // A free-text note just drawn is typed into at once.
    if (gesture == Gesture::DragNote && m_tracking.drawing && m_toolMode == NoteToolMode &&
        m_annotationMode == FreeTextAnnotationMode && selectedAnnotation()) {
      // The flag for drawing is set for a clicked note too, so a plain click also opens the
      // editor. The gesture is ended first, so that none is left over while text is typed.
      m_tracking = Tracking();
      editActiveAnnotation(nullptr);
      m_cursor = getCursorForEvent(e);
      return;
    }
    m_tracking = Tracking();
    m_cursor = getCursorForEvent(e);
    return;
  }
  if (!m_dragStart) return;
  // Takes the release point into the text selection. The drag start must still be set for this, so
  // it is reset only afterwards.
  mouseDragged(e);
  m_dragStart.reset();
  // The note tool in a markup mode marks what the drag selected.
  if (m_toolMode == NoteToolMode && !m_hideNotes && m_selection &&
      (m_annotationMode == HighlightAnnotationMode || m_annotationMode == UnderlineAnnotationMode ||
       m_annotationMode == StrikeOutAnnotationMode)) {
    (void)addAnnotationWithType_contents_page_bounds(m_annotationMode, pf::String(), currentPage(),
                                                     {});
    // Comes after the note is added, since that call is handed an empty string and empty bounds,
    // not the selected text.
    clearSelection();
  }
}

}  // namespace Refloom
