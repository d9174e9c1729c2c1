// The PDF view's page on the display: the page drawn by the PDF library (without the notes
// the model keeps), then the notes, the search hits and the selection over it; and the
// pointer's text selection and note placing.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <system_error>

#include "app/pdfview/Window/OZNoteExtensions.h"
#include "app/pdfview/Window/OZPageExtensions.h"
#include "app/pdfview/Window/OZTextNoteEditor.h"
#include "app/pdfview/Window/PDFDisplayView.h"

#include "app/pdfview/Window/AnnotationContentController.h"
#include "pf/Event.h"
#include "pf/NotificationCenter.h"
#include "pf/pdf/PngFile.h"
#include "pf/ui/AttributedString.h"
#include "pf/ui/Color.h"
#include "pf/ui/ScrollView.h"
#include "pf/ui/Window.h"

namespace Refloom {

namespace {

using Kind = pf::pdf::Annotation::Kind;

// In view units, so it does not grow with the zoom. pageRectInView places the page by it and
// sizeToFit adds it on both sides.
constexpr double kPageMargin = 8;
// The keys that step the reading bar.
constexpr std::uint16_t kDownArrowKey = 125;
constexpr std::uint16_t kUpArrowKey = 126;
// The two page keys turn pages in keyDown; they do not step the bar.
constexpr std::uint16_t kPageUpKey = 116;
constexpr std::uint16_t kPageDownKey = 121;

// The colour's own alpha is ignored in favour of the argument, which is how highlights come out at
// 0.4 whatever the note holds.
pf::Ref<pf::Color> colorOf(const pf::pdf::Rgba& c, double alpha) {
  return pf::Color::rgb(c.red, c.green, c.blue, alpha);
}

// Takes two opposite corners in any order. The points (10, 90) and (30, 50) give origin (10, 50)
// and size 20 by 40. The conversions below need this because the vertical flip swaps top and
// bottom.
pf::Rect rectFromPoints(pf::Point a, pf::Point b) {
  return pf::Rect(std::min(a.x, b.x), std::min(a.y, b.y), std::abs(a.x - b.x), std::abs(a.y - b.y));
}

// A rectangle moved inside a box, shrunk only when it is larger.
pf::Rect constrainRect(pf::Rect r, const pf::Rect& box) {
  // Shrinking comes first, because std::clamp needs a lower bound no greater than the upper one. A
  // width of 128 in a box 100 wide becomes 100, and the only position left is the box's own edge.
  r.size.width = std::min(r.width(), box.width());
  r.size.height = std::min(r.height(), box.height());
  r.origin.x = std::clamp(r.minX(), box.minX(), box.maxX() - r.width());
  r.origin.y = std::clamp(r.minY(), box.minY(), box.maxY() - r.height());
  return r;
}

}  // namespace

PDFDisplayView::~PDFDisplayView() {
  // The observers go first, so that no notification reaches the view while the rest of it is being
  // taken down.
  pf::NotificationCenter::defaultCenter().removeObserver(m_observer.get());
  if (m_panelObserver)
    pf::NotificationCenter::defaultCenter().removeObserver(m_panelObserver.get());
  for (const pf::Ref<AnnotationContentController>& panel : m_annotationDialogs)
    panel->close();
  // Empty when no page image was ever needed or the folder could not be made; then there is
  // nothing to remove.
  if (m_imageFolder.empty()) return;
  // With an error code, a folder that cannot be removed is passed over instead of throwing a
  // filesystem error out of the destructor.
  std::error_code error;
  std::filesystem::remove_all(m_imageFolder, error);
}

// Replaces the earlier hits as a whole; an empty list clears them from the page.
void PDFDisplayView::setHighlightedSelections(std::vector<pf::Ref<pf::pdf::Selection>> selections) {
  m_highlights = std::move(selections);
  setNeedsDisplay(true);
}

pf::Rect PDFDisplayView::pageRectInView() const {
  pf::pdf::Page* page = currentPage();
  if (!page) return {};
  const pf::Size shown = page->displaySize();
  const double w = shown.width * m_scaleFactor, h = shown.height * m_scaleFactor;
  // Centred while there is room, never closer to the left edge than the margin: a page 600 wide
  // sits at 200 in a view of 1000, and at 8 in a view of 500, where centring would give -50.
  // Drawing and both point conversions rely on this one rectangle.
  const double x = std::max(kPageMargin, (bounds().width() - w) / 2);
  return pf::Rect(x, kPageMargin, w, h);
}

// One page shows at a time, so the current page is the only candidate. Its edges count as inside,
// and with nearest set it is returned for points beside it too.
pf::pdf::Page* PDFDisplayView::pageForPoint_nearest(pf::Point p, bool nearest) const {
  pf::pdf::Page* page = currentPage();
  if (!page) return nullptr;
  const pf::Rect r = pageRectInView();
  const bool inside = p.x >= r.minX() && p.x <= r.maxX() && p.y >= r.minY() && p.y <= r.maxY();
  return inside || nearest ? page : nullptr;
}

// Takes off the page's position and the zoom and turns the vertical axis over, since view y grows
// downwards and display y upwards. With the page at (8, 8), 400 high and at scale 2, the bottom is
// at 808, so view point (28, 608) becomes display point (10, 100). A point for a page that is not
// showing comes back unchanged.
pf::Point PDFDisplayView::convertPoint_toPage(pf::Point p, const pf::pdf::Page* page) const {
  if (!page || page != currentPage()) return p;
  const pf::Rect r = pageRectInView();
  const pf::Point shown{(p.x - r.minX()) / m_scaleFactor, (r.maxY() - p.y) / m_scaleFactor};
  return page->pagePointFromDisplay(shown);
}

// Exact reverse of convertPoint_toPage: display point (10, 100) from the example there returns to
// (28, 608). A change to one has to be made in the other, or clicks no longer land where notes are
// drawn.
pf::Point PDFDisplayView::convertPoint_fromPage(pf::Point p, const pf::pdf::Page* page) const {
  if (!page || page != currentPage()) return p;
  const pf::Rect r = pageRectInView();
  const pf::Point shown = page->displayPointFromPage(p);
  return pf::Point{r.minX() + shown.x * m_scaleFactor, r.maxY() - shown.y * m_scaleFactor};
}

pf::Rect PDFDisplayView::convertRect_fromPage(const pf::Rect& rect,
                                              const pf::pdf::Page* page) const {
  return rectFromPoints(convertPoint_fromPage(rect.origin, page),
                        convertPoint_fromPage(pf::Point{rect.maxX(), rect.maxY()}, page));
}

pf::Rect PDFDisplayView::convertRect_toPage(const pf::Rect& rect, const pf::pdf::Page* page) const {
  return rectFromPoints(convertPoint_toPage(rect.origin, page),
                        convertPoint_toPage(pf::Point{rect.maxX(), rect.maxY()}, page));
}

pf::pdf::Annotation* PDFDisplayView::annotationAtPoint(pf::Point p) const {
  pf::pdf::Page* page = pageForPoint_nearest(p, false);
  if (!page || m_hideNotes) return nullptr;
  const pf::Point onPage = convertPoint_toPage(p, page);
  const auto& notes = page->annotations();
  // Runs backwards because drawPage draws later notes over earlier ones, so the note on top is
  // found first. The isNote and shouldDisplay tests match those in drawPage: what is not drawn
  // cannot be hit.
  for (auto it = notes.rbegin(); it != notes.rend(); ++it)
    if ((*it)->isNote() && (*it)->shouldDisplay() && Refloom::hitTest(**it, onPage))
      return it->get();
  return nullptr;
}

pf::Ref<pf::pdf::Annotation> PDFDisplayView::addAnnotationWithType_contents_page_bounds(
    int mode, const pf::String& contents, pf::pdf::Page* page, pf::Rect bounds) {
  // A page of another document is refused, as is any call without a document; the caller gets an
  // empty reference.
  if (!page || !m_document || page->document() != m_document.get()) return {};
  // The three markup modes are made from the text selection, so the contents, page and bounds
  // passed in are not used for them.
  switch (mode) {
    case HighlightAnnotationMode:
      return markupWithSelection(pf::pdf::MarkupType::Highlight);
    case UnderlineAnnotationMode:
      return markupWithSelection(pf::pdf::MarkupType::Underline);
    case StrikeOutAnnotationMode:
      return markupWithSelection(pf::pdf::MarkupType::StrikeOut);
    default:
      break;
  }
  Kind kind;
  switch (mode) {
    case FreeTextAnnotationMode:
      kind = Kind::FreeText;
      break;
    case StickyNoteAnnotationMode:
      kind = Kind::Text;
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
      return {};  // ink is drawn, never placed
  }
  pf::Ref<pf::pdf::Annotation> note = initOZNoteWithBounds(kind, bounds);
  if (kind == Kind::FreeText)
    if (const std::optional<PDFNoteFont> font = storedNoteFont("FreeTextNoteFont"))
      note->setFont(font->name, font->size);
  registerUserName(*note);
  note->setContents(contents);
  addAnnotation_toPage(note, page);
  // The note's page tells whether adding it worked; a note that ended up on no page is reported as
  // an empty reference.
  return note->page() ? note : pf::Ref<pf::pdf::Annotation>();
}

pf::Ref<pf::pdf::Annotation> PDFDisplayView::addAnnotationWithType_defaultPoint(int mode,
                                                                                pf::Point point) {
  pf::pdf::Page* page = currentPage();
  if (!page) return {};
  pf::Rect bounds;
  pf::pdf::Page* target = page;
  // A text selection outranks the point, and its first page is the target even when another page
  // is showing.
  if (m_selection && !m_selection->pages().empty()) {
    target = m_selection->pages().front();
    // A circle or square gets 5 units more on each side, so a selection of 100 by 20 gives a note
    // of 110 by 30 that surrounds the text instead of touching it.
    const pf::Rect s = m_selection->boundsForPage(target);
    if (mode == CircleAnnotationMode || mode == SquareAnnotationMode)
      bounds = pf::Rect(s.minX() - 5, s.minY() - 5, s.width() + 10, s.height() + 10);
    else if (mode == StickyNoteAnnotationMode)
      bounds = pf::Rect(s.minX(), s.minY(), 24, 24);
    else
      bounds = s;
  } else {
    const pf::Point c{std::round(point.x), std::round(point.y)};
    pf::Size size{24, 24};
    // On a page turned by 90 or 270 degrees the sides are exchanged, so that the note still looks
    // 128 wide and 64 high on the display.
    if (mode != StickyNoteAnnotationMode)
      size = page->rotation() % 180 == 0 ? pf::Size{128, 64} : pf::Size{64, 128};
    // Centred on the point, then moved into the crop box: a sticky note at (5, 5) would start at
    // -7 and is moved to 0 when the box starts there.
    bounds = constrainRect(
        pf::Rect(c.x - size.width / 2, c.y - size.height / 2, size.width, size.height),
        page->boundsForBox(pf::pdf::Box::Crop));
  }
  return addAnnotationWithType_contents_page_bounds(mode, pf::String(), target, bounds);
}

// Reuses the last image while document, page, zoom and rotation are unchanged. Notes are no part
// of that test, since drawPage draws them over the image. Any failure gives an empty reference,
// and the page then shows white with its notes.
pf::Ref<pf::Image> PDFDisplayView::pageImage() {
  pf::pdf::Page* page = currentPage();
  if (!page) return {};
  if (m_image && m_imageDocument == m_document.get() && m_imagePage == m_currentPage &&
      m_imageScale == m_scaleFactor && m_imageRotation == page->rotation())
    return m_image;
  // Dropped before drawing, so that a failure further down does not leave the image of an earlier
  // state to be returned.
  m_image = nullptr;
  if (m_imageFolder.empty()) m_imageFolder = makePrivateImageFolder("refloom-pdfview");
  if (m_imageFolder.empty()) return {};
  std::optional<pf::pdf::Image> drawn = page->render(m_scaleFactor);
  if (!drawn) return {};
  std::error_code error;
  // Deletes the previous drawing. m_imagesDrawn still holds that file's number, so this has to
  // happen before the increment below. A file that does not exist is not an error.
  std::filesystem::remove(m_imageFolder / ("page-" + std::to_string(m_imagesDrawn) + ".png"),
                          error);
  // A new name for each drawing: a renderer caches images by their file.
  const std::filesystem::path file =
      m_imageFolder / ("page-" + std::to_string(++m_imagesDrawn) + ".png");
  if (!pf::pdf::writePng(*drawn, file.string())) return {};
  m_image = pf::Image::byReferencingFile(file.string());
  // Recorded only once the file is written, so these values describe the image that m_image refers
  // to.
  m_imageDocument = m_document.get();
  m_imagePage = m_currentPage;
  m_imageScale = m_scaleFactor;
  m_imageRotation = page->rotation();
  return m_image;
}

void PDFDisplayView::sizeToFit() {
  auto* clip = dynamic_cast<pf::ClipView*>(superview());
  if (!clip) return;
  pf::pdf::Page* page = currentPage();
  const pf::Size shown = page ? page->displaySize() : pf::Size{0, 0};
  const pf::Size visible = clip->bounds().size;
  // At least as large as the visible area, so the background fills it. A page 600 wide at scale
  // 1.5 needs 900 plus two margins, 916, and gets the visible width if that is larger.
  const double w = std::max(visible.width, shown.width * m_scaleFactor + 2 * kPageMargin);
  const double h = std::max(visible.height, shown.height * m_scaleFactor + 2 * kPageMargin);
  // An unchanged size ends here, which spares the help areas a rebuild.
  if (frame().width() == w && frame().height() == h) return;
  setFrameSize(pf::Size{w, h});
  // The page sits centred: its notes' help areas move with it.
  resetPDFToolTipRects();
}

void PDFDisplayView::drawRect(pf::GraphicsContext& context, const pf::Rect&) {
  // The area passed in is ignored and the whole view painted again, from the back forwards:
  // background, page with its notes and marks, then the select tool's rectangle over everything.
  context.fillRect(bounds(), pf::Color::white(0.55));
  pf::pdf::Page* page = currentPage();
  if (!page) return;
  drawPage(context, *page);
  if (m_toolMode == SelectToolMode) drawSelectionForPage(context, *page);
}

void PDFDisplayView::drawPage(pf::GraphicsContext& context, pf::pdf::Page& page) {
  const pf::Rect shown = pageRectInView();
  // Shows wherever the page image is missing or transparent.
  context.fillRect(shown, pf::Color::whiteColor());
  if (pf::Ref<pf::Image> image = pageImage())
    context.drawImage(image, shown, pf::CompositingOperation::SourceOver, 1, true);
  if (!m_hideNotes && page.displaysAnnotations())
    for (const pf::Ref<pf::pdf::Annotation>& note : page.annotations())
      if (note->isNote() && note->shouldDisplay()) drawAnnotation(context, page, *note);
  // Hits, selection and reading bar are translucent because they are painted over the text, which
  // has to stay readable.
  for (const pf::Ref<pf::pdf::Selection>& hit : m_highlights)
    drawSelection(context, page, *hit, pf::Color::rgb(1, 0.55, 0, 0.35));
  if (m_selection) drawSelection(context, page, *m_selection, pf::Color::rgb(0.2, 0.45, 1, 0.35));
  if (m_readingBar && m_readingBar->page() == &page && m_readingBar->currentLine() >= 0)
    context.fillRect(
        convertRect_fromPage(m_readingBar->currentBoundsForBox(pf::pdf::Box::Crop), &page),
        pf::Color::rgb(1, 0.95, 0.2, 0.3));
  // Left out while a note's text is being edited, so the frame and handles do not show around the
  // editor.
  if (pf::pdf::Annotation* active = selectedAnnotation();
      active && active->page() == &page && !m_editor)
    drawSelectionHighlightForView(context, page, *active);
}

void PDFDisplayView::drawSelectionHighlightForView(pf::GraphicsContext& context,
                                                   pf::pdf::Page& page,
                                                   const pf::pdf::Annotation& note) const {
  if (!note.shouldDisplay() || note.bounds().isEmpty()) return;
  // In the colour of a selection while the view has the keyboard, greyed otherwise.
  bool focused = false;
  // The keyboard also counts as the view's when a subview, such as a text editor inside it, is
  // first responder.
  if (pf::Window* w = window(); w && w->isKeyWindow())
    if (auto* responder = dynamic_cast<pf::View*>(w->firstResponder()))
      focused = responder == this || responder->isDescendantOf(*this);
  const pf::Ref<pf::Color> color =
      focused ? pf::Color::rgb(0.1, 0.3, 0.9, 1) : pf::Color::rgb(0.6, 0.6, 0.6, 1);
  const double d = 4;
  auto handle = [&](pf::Point at) {
    context.fillRect(pf::Rect(at.x - d, at.y - d, 2 * d, 2 * d), color);
  };
  if (note.kind() == pf::pdf::Annotation::Kind::Line) {
    // A line's end points are relative to the corner of its bounds: with the corner at (100, 200),
    // a start of (5, 5) is (105, 205) on the page.
    const pf::Point o = note.bounds().origin;
    for (pf::Point end : {note.startPoint(), note.endPoint()})
      handle(convertPoint_fromPage(pf::Point{o.x + end.x, o.y + end.y}, &page));
    return;
  }
  auto frame = [&](const pf::Rect& onPage) {
    const pf::Rect v = convertRect_fromPage(onPage, &page);
    // Rounded outwards to whole units, so the frame never cuts into the note: 10.3 to 20.2 becomes
    // 10 to 21.
    const double x0 = std::floor(v.minX()), y0 = std::floor(v.minY());
    const pf::Rect r(x0, y0, std::ceil(v.maxX()) - x0, std::ceil(v.maxY()) - y0);
    context.strokeRect(r, color);
    return r;
  };
  // Text markup is framed line by line and gets no handles.
  if (isMarkup(note)) {
    for (const pf::Rect& line : lineRects(note))
      frame(line);
    return;
  }
  const pf::Rect r = frame(note.bounds());
  if (!isResizable(note)) return;
  // A grid of three by three without its middle gives the eight handles. The equality test is
  // exact because both sides compute the same expression.
  for (double x : {r.minX(), r.minX() + r.width() / 2, r.maxX()})
    for (double y : {r.minY(), r.minY() + r.height() / 2, r.maxY()})
      if (!(x == r.minX() + r.width() / 2 && y == r.minY() + r.height() / 2)) handle({x, y});
}

void PDFDisplayView::drawSelectionForPage(pf::GraphicsContext& context, pf::pdf::Page& page) const {
  if (m_selectionRect.isEmpty() || m_selectionPageIndex == NSNotFound) return;
  // The page outside the rectangle is dimmed; on another page the rectangle is too.
  const pf::Rect shown = pageRectInView();
  const pf::Rect r = convertRect_fromPage(m_selectionRect, &page);
  const pf::Ref<pf::Color> dim = pf::Color::rgb(0, 0, 0, 0.6);
  // Four bands, above, below, left and right. The side bands are only as high as the rectangle, so
  // no spot is dimmed twice, and a band turns zero where the rectangle reaches past the page.
  context.fillRect(
      pf::Rect(shown.minX(), shown.minY(), shown.width(), std::max(r.minY() - shown.minY(), 0.0)),
      dim);
  context.fillRect(
      pf::Rect(shown.minX(), r.maxY(), shown.width(), std::max(shown.maxY() - r.maxY(), 0.0)), dim);
  context.fillRect(
      pf::Rect(shown.minX(), r.minY(), std::max(r.minX() - shown.minX(), 0.0), r.height()), dim);
  context.fillRect(pf::Rect(r.maxX(), r.minY(), std::max(shown.maxX() - r.maxX(), 0.0), r.height()),
                   dim);
  if (std::size_t(page.index()) != m_selectionPageIndex)
    context.fillRect(r, pf::Color::rgb(0, 0, 0, 0.3));
  // The eight handles.
  const double d = 4;
  for (double x : {r.minX(), r.minX() + r.width() / 2, r.maxX()})
    for (double y : {r.minY(), r.minY() + r.height() / 2, r.maxY()})
      if (!(x == r.minX() + r.width() / 2 && y == r.minY() + r.height() / 2))
        context.fillOval(pf::Rect(x - d, y - d, 2 * d, 2 * d), pf::Color::rgb(0.1, 0.3, 0.9, 1));
}

void PDFDisplayView::drawSelection(pf::GraphicsContext& context, pf::pdf::Page& page,
                                   const pf::pdf::Selection& selection,
                                   const pf::Ref<pf::Color>& color) const {
  if (selection.numberOfTextRangesOnPage(&page) == 0) return;
  // Filled line by line, so the colour follows the text instead of covering one box around all of
  // it.
  for (const pf::Ref<pf::pdf::Selection>& line : selection.selectionsByLine()) {
    const pf::Rect r = line->boundsForPage(&page);
    if (!r.isEmpty()) context.fillRect(convertRect_fromPage(r, &page), color);
  }
}

void PDFDisplayView::drawAnnotation(pf::GraphicsContext& context, pf::pdf::Page& page,
                                    const pf::pdf::Annotation& note) const {
  drawAnnotationThrough(
      context, note, [this, &page](pf::Point p) { return convertPoint_fromPage(p, &page); },
      m_scaleFactor, &note == currentActiveAnnotation());
}

// Uses nothing of the view: position, scale and the lifted look all come in as arguments, so the
// same drawing works with any mapping from the page.
void PDFDisplayView::drawAnnotationThrough(pf::GraphicsContext& context,
                                           const pf::pdf::Annotation& note,
                                           const std::function<pf::Point(pf::Point)>& fromPage,
                                           double scale, bool lifted) {
  const pf::pdf::Rgba color = note.color().value_or(pf::pdf::Rgba{0, 0, 0, 1});
  auto convert = [&fromPage](const pf::Rect& r) {
    return rectFromPoints(fromPage(r.origin), fromPage(pf::Point{r.maxX(), r.maxY()}));
  };
  const pf::Rect box = convert(note.bounds());
  // Never thinner than 1, so fine lines stay visible when zoomed out: width 2 at scale 1.5 gives
  // 3, at scale 0.25 it gives 1 and not 0.5.
  const double width = std::max(1.0, lineWidth(note) * scale);
  auto toView = [&](pf::Point inNote) {
    return fromPage(pf::Point{note.bounds().minX() + inNote.x, note.bounds().minY() + inNote.y});
  };
  switch (note.kind()) {
    case Kind::Markup:
      for (const pf::Rect& line : lineRects(note)) {
        const pf::Rect r = convert(line);
        if (note.markupType() == pf::pdf::MarkupType::Highlight)
          context.fillRect(r, colorOf(color, 0.4));
        else {
          // View y grows downwards, so an underline lies just inside the bottom edge and a
          // strikeout runs through the middle.
          const double y = note.markupType() == pf::pdf::MarkupType::Underline
                               ? r.maxY() - 1
                               : r.minY() + r.height() / 2;
          context.strokeLine(pf::Point{r.minX(), y}, pf::Point{r.maxX(), y}, std::max(1.0, scale),
                             colorOf(color, 1));
        }
      }
      break;
    case Kind::Square:
      // A clear interior is skipped so the page shows through; the fill comes first so that the
      // outline stays on top.
      if (note.interiorColor() && !note.interiorColor()->isClear())
        context.fillRect(box, colorOf(*note.interiorColor(), 1));
      context.strokeRect(box, colorOf(color, 1));
      break;
    case Kind::Circle:
      if (note.interiorColor() && !note.interiorColor()->isClear())
        context.fillOval(box, colorOf(*note.interiorColor(), 1));
      context.strokeOval(box, width, colorOf(color, 1));
      break;
    case Kind::Line:
      context.strokeLine(toView(note.startPoint()), toView(note.endPoint()), width,
                         colorOf(color, 1));
      break;
    case Kind::Ink:
      // The active ink note is drawn lifted, over its shadow.
      if (lifted)
        for (const std::vector<pf::Point>& path : note.paths())
          for (std::size_t i = 1; i < path.size(); ++i) {
            const pf::Point a = toView(path[i - 1]), b = toView(path[i]);
            context.strokeLine(pf::Point{a.x, a.y + 2}, pf::Point{b.x, b.y + 2}, width + 2,
                               pf::Color::rgb(0, 0, 0, 0.3));
          }
      // A second pass over all paths, so that no shadow is painted over ink. A path of a single
      // point has no segment and draws nothing.
      for (const std::vector<pf::Point>& path : note.paths())
        for (std::size_t i = 1; i < path.size(); ++i)
          context.strokeLine(toView(path[i - 1]), toView(path[i]), width, colorOf(color, 1));
      break;
    case Kind::Text:
      context.fillRect(box, colorOf(color, 1));
      context.strokeRect(box, pf::Color::white(0.25));
      break;
    case Kind::FreeText:
      // Asks for the note's own colour, because the fallback above is black and would fill the box
      // of a note that has none.
      if (note.color() && !note.color()->isClear()) context.fillRect(box, colorOf(color, 1));
      if (note.border()) context.strokeRect(box, pf::Color::white(0.25));
      context.drawAttributedString(pf::AttributedString(note.contents()), box);
      break;
    default:
      break;
  }
}

void PDFDisplayView::setReadingBar(const pf::Ref<OZReadingBar>& bar) {
  m_readingBar = bar;
  setNeedsDisplay(true);
}

bool PDFDisplayView::moveReadingBar(bool down) {
  if (!m_readingBar) return false;
  const bool moved = down ? m_readingBar->goToNextLine() : m_readingBar->goToPreviousLine();
  // The next line may lie on another page; the view follows, since drawPage shows the bar only on
  // its own page.
  if (moved && m_readingBar->page() && m_readingBar->page() != currentPage())
    goToPage(m_readingBar->page());
  setNeedsDisplay(true);
  return moved;
}

void PDFDisplayView::keyDown(const pf::Event& e) {
  // Delete removes the active note; without one the key is still the view's.
  for (char16_t c : e.characters)
    if (c == 0x7F || c == 0xF728 || c == 0xF73E) {
      deleteSelectedAnnotation();
      return;
    }
  // The arrows belong to the bar while there is one, and are used up even at its last line.
  // Without a bar they go to the base class below.
  if (m_readingBar && (e.keyCode == kDownArrowKey || e.keyCode == kUpArrowKey)) {
    (void)moveReadingBar(e.keyCode == kDownArrowKey);
    return;
  }
  // One page at a time shows: the page keys turn it.
  if (e.keyCode == kPageDownKey || e.keyCode == kPageUpKey) {
    if (e.keyCode == kPageDownKey)
      goToNextPage();
    else
      goToPreviousPage();
    return;
  }
  pf::View::keyDown(e);
}

}  // namespace Refloom
