#pragma once

#include <vector>

#include "pf/Geometry.h"
#include "pf/Object.h"
#include "pf/Ref.h"
#include "pf/pdf/Page.h"

namespace Refloom {

// The text lines of a page as rectangles (page space) in reading order, lines that overlap
// by their middles merged into one; lines of only white space are left out.
std::vector<pf::Rect> pageLineRects(pf::pdf::Page& page);

// A highlight band that steps through the text lines of a document, a line (or a few) at a
// time, moving on to the next page with text at a page's end.
class OZReadingBar : public pf::Object {
 public:
  explicit OZReadingBar(pf::pdf::Page* page = nullptr);
  static pf::Ref<OZReadingBar> initWithPage(pf::pdf::Page* page) {
    return pf::make<OZReadingBar>(page);
  }

  pf::pdf::Page* page() const { return m_page.get(); }
  // Another page: its lines are taken and the bar has no line yet.
  void setPage(pf::pdf::Page* page);
  // The first line of the band; -1 before the bar is on a line.
  long currentLine() const { return m_currentLine; }
  std::size_t numberOfLines() const { return m_numberOfLines; }
  void setNumberOfLines(std::size_t n) { m_numberOfLines = n < 1 ? 1 : n; }
  long currentLastLine() const;
  const std::vector<pf::Rect>& lineRects() const { return m_lineRects; }
  // The union of the band's lines; zero without a page or a line.
  pf::Rect currentBounds() const;
  // The band across the whole box: the box's x and width, the lines' y and height.
  pf::Rect currentBoundsForBox(pf::pdf::Box box) const;

  // Each true when the bar moved; at the document's ends it stays and answers false.
  bool goToNextLine();
  bool goToPreviousLine();
  bool goToNextPage();
  bool goToPreviousPage();
  // The line at a page point (y), or the nearest below it.
  bool goToLineForPoint(pf::Point p);

  // Draws the band over a drawing of the page (yellow, multiplied into what is there): the
  // drawing is at a scale, the shown page's lower left at origin (pixels, y up from the
  // image's bottom). Nothing for another page or without a line.
  void drawForPage_withBox(const pf::pdf::Page* page, pf::pdf::Box box, pf::pdf::Image& image,
                           double scale, pf::Point origin) const;

 private:
  bool goToPageFrom(int index, int step);

  pf::Ref<pf::pdf::Page> m_page;
  std::vector<pf::Rect> m_lineRects;
  long m_currentLine = -1;
  std::size_t m_numberOfLines = 1;
};

}  // namespace Refloom
