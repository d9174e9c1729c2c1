/*
 * Finds the text lines of a page and moves a highlight band through them, page after page. The
 * line rectangles are taken once when a page is entered, and the band is just an index into them
 * plus a number of lines. Steps change the index and turn to a neighbouring page when the lines
 * run out. Drawing joins the band's lines into one rectangle, widens it to the page box and
 * converts it to pixels. The index is -1 until a step or a point puts the bar on a line, and the
 * bounds stay zero until then.
 */
#include "app/pdfview/Window/OZReadingBar.h"

#include <algorithm>
#include <cmath>

#include "pf/pdf/Document.h"
#include "pf/pdf/Selection.h"

namespace Refloom {

namespace {

pf::Rect lineUnion(const pf::Rect& a, const pf::Rect& b) {
  const double x0 = std::min(a.minX(), b.minX()), y0 = std::min(a.minY(), b.minY());
  const double x1 = std::max(a.maxX(), b.maxX()), y1 = std::max(a.maxY(), b.maxY());
  return pf::Rect(x0, y0, x1 - x0, y1 - y0);
}

// A zero rectangle marks a union that has not begun. It must be replaced, not joined, or the union
// would stretch to the page's origin.
bool isZeroRect(const pf::Rect& r) {
  return r.minX() == 0 && r.minY() == 0 && r.width() == 0 && r.height() == 0;
}

double middleY(const pf::Rect& r) {
  return r.minY() + r.height() / 2;
}

}  // namespace

std::vector<pf::Rect> pageLineRects(pf::pdf::Page& page) {
  std::vector<pf::Rect> kept;
  pf::Ref<pf::pdf::Selection> all = page.selectionForRect(page.boundsForBox(pf::pdf::Box::Crop));
  if (!all) return kept;
  for (const pf::Ref<pf::pdf::Selection>& line : all->selectionsByLine()) {
    const pf::Rect r = line->boundsForPage(&page);
    const pf::String lineText = line->string();
    const std::u16string& text = lineText.units();
    // An empty text counts as blank too, since all_of holds for no characters.
    const bool blank = std::all_of(text.begin(), text.end(), [](char16_t c) {
      return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == 0xA0 || c == 0x2028;
    });
    if (!r.isEmpty() && !blank) kept.push_back(r);
  }
  // Reading order: from the top of the page down, then from the left.
  std::stable_sort(kept.begin(), kept.end(), [](const pf::Rect& a, const pf::Rect& b) {
    // Page space has y growing upwards, so the larger maxY is the higher line.
    if (a.maxY() != b.maxY()) return a.maxY() > b.maxY();
    return a.minX() < b.minX();
  });
  std::vector<pf::Rect> merged;
  pf::Rect running;
  for (const pf::Rect& n : kept) {
    // Pieces join when each one's middle lies past the other's lower edge, or below the other's
    // upper edge. Spans 100 to 112 and 98 to 110 have middles 106 and 104 and become 98 to 112; a
    // next line at 84 to 96 passes neither test and starts a new group.
    if (isZeroRect(running)) {
      running = n;
    } else if ((running.minY() < middleY(n) && n.minY() < middleY(running)) ||
               (middleY(n) < running.maxY() && middleY(running) < n.maxY())) {
      running = lineUnion(running, n);
    } else {
      merged.push_back(running);
      running = n;
    }
  }
  // The loop stores a group only when the next one begins, so the last is stored here.
  if (!isZeroRect(running)) merged.push_back(running);
  return merged;
}

OZReadingBar::OZReadingBar(pf::pdf::Page* page) {
  setPage(page);
}

void OZReadingBar::setPage(pf::pdf::Page* page) {
  // Setting the same page again keeps the current line.
  if (page == m_page.get()) return;
  m_page = pf::Ref<pf::pdf::Page>(page);
  m_lineRects = page ? pageLineRects(*page) : std::vector<pf::Rect>();
  m_currentLine = -1;
}

// The band is cut off at the page's last line: with 10 lines, 3 in the band and the first at 8,
// the last is min(10, 11) - 1 = 9.
long OZReadingBar::currentLastLine() const {
  return std::min(static_cast<long>(m_lineRects.size()),
                  static_cast<long>(m_numberOfLines) + m_currentLine) -
         1;
}

pf::Rect OZReadingBar::currentBounds() const {
  if (!m_page || m_currentLine < 0) return {};
  pf::Rect bounds;
  for (long i = m_currentLine; i <= currentLastLine(); ++i) {
    const pf::Rect& r = m_lineRects[static_cast<std::size_t>(i)];
    bounds = isZeroRect(bounds) ? r : lineUnion(bounds, r);
  }
  return bounds;
}

pf::Rect OZReadingBar::currentBoundsForBox(pf::pdf::Box box) const {
  if (!m_page || m_currentLine < 0) return {};
  const pf::Rect lines = currentBounds();
  const pf::Rect b = m_page->boundsForBox(box);
  return pf::Rect(b.minX(), lines.minY(), b.width(), lines.height());
}

bool OZReadingBar::goToNextLine() {
  // With 10 lines and a band of 3, index 7 is the last start and the next step turns the page. The
  // casts keep the difference signed when the page has fewer lines than the band.
  if (m_currentLine >= static_cast<long>(m_lineRects.size()) - static_cast<long>(m_numberOfLines))
    return goToNextPage();
  ++m_currentLine;
  return true;
}

bool OZReadingBar::goToPreviousLine() {
  // A bar not yet on a line enters from the end: the index is set one past the last line and
  // stepped back below.
  if (m_currentLine == -1 && !m_lineRects.empty())
    m_currentLine = static_cast<long>(m_lineRects.size());
  if (m_currentLine <= 0) {
    if (!goToPreviousPage()) return false;
    m_currentLine =
        std::max(static_cast<long>(m_lineRects.size()) - static_cast<long>(m_numberOfLines), 0L);
    return true;
  }
  --m_currentLine;
  return true;
}

// Pages without text lines are passed over. The members change only once a page with lines is
// found, so a false answer leaves the bar where it was.
bool OZReadingBar::goToPageFrom(int index, int step) {
  pf::pdf::Document* document = m_page ? m_page->document() : nullptr;
  if (!document) return false;
  for (int i = index + step; i >= 0 && i < document->pageCount(); i += step) {
    pf::pdf::Page* candidate = document->pageAtIndex(i);
    if (!candidate) continue;
    std::vector<pf::Rect> lines = pageLineRects(*candidate);
    if (lines.empty()) continue;
    m_page = pf::Ref<pf::pdf::Page>(candidate);
    m_lineRects = std::move(lines);
    m_currentLine = 0;
    return true;
  }
  return false;
}

bool OZReadingBar::goToNextPage() {
  return m_page && goToPageFrom(m_page->index(), 1);
}

bool OZReadingBar::goToPreviousPage() {
  return m_page && goToPageFrom(m_page->index(), -1);
}

bool OZReadingBar::goToLineForPoint(pf::Point p) {
  if (m_lineRects.empty()) return false;
  // One past the last line a band may start on, so that the last line can be picked too.
  long k = static_cast<long>(m_lineRects.size()) - static_cast<long>(m_numberOfLines) + 1;
  while (k > 0) {
    if (!(p.y > m_lineRects[static_cast<std::size_t>(k - 1)].maxY())) break;
    --k;
  }
  m_currentLine = std::max(k - 1, 0L);
  return true;
}

void OZReadingBar::drawForPage_withBox(const pf::pdf::Page* page, pf::pdf::Box box,
                                       pf::pdf::Image& image, double scale,
                                       pf::Point origin) const {
  if (!page || page != m_page.get()) return;
  const pf::Rect band = currentBoundsForBox(box);
  if (band.isEmpty()) return;
  const pf::Rect shown = page->displayRectFromPage(band);
  const auto clampTo = [](double v, int limit) {
    return static_cast<int>(std::clamp(v, 0.0, static_cast<double>(limit)));
  };
  // Edges round outwards so that partly covered pixels are tinted, and the clamping lets the loops
  // write without further checks. An image 128 high, origin y 7, scale 0.1515 and shown y 700 to
  // 712 give rows 13 and 14.
  const int x0 = clampTo(std::floor(origin.x + shown.minX() * scale), image.width);
  const int x1 = clampTo(std::ceil(origin.x + shown.maxX() * scale), image.width);
  // Rows count down from the top.
  const int y0 = clampTo(std::floor(image.height - origin.y - shown.maxY() * scale), image.height);
  const int y1 = clampTo(std::ceil(image.height - origin.y - shown.minY() * scale), image.height);
  // Multiplied by yellow: red and green stay, blue goes.
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      image.pixels[std::size_t(y) * image.stride + x * 4] = 0;
}

}  // namespace Refloom
