#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "pf/Geometry.h"
#include "pf/Object.h"
#include "pf/Ref.h"
#include "pf/String.h"

namespace pf::pdf {

class Page;

// A run of characters of a page's text (UTF-16 units).
struct TextRange {
  std::size_t location = 0;
  std::size_t length = 0;
  std::size_t end() const { return location + length; }
  bool operator==(const TextRange&) const = default;
};

// Text selected on one or more pages: per page, ranges of the page's characters, in the
// order they were added. Copies are cheap values; the pages are kept alive by it.
class Selection : public Object {
 public:
  Selection() = default;
  Selection(Page* page, TextRange range);
  Ref<Selection> copy() const;

  bool isEmpty() const;
  // The pages in selection order (each once).
  std::vector<Page*> pages() const;
  // The text: the ranges' characters in order; a line feed between pages.
  String string() const;
  // The union of the selected characters' boxes on the page (page space); empty for a
  // page with none.
  Rect boundsForPage(const Page* page) const;
  // One selection per text line (runs split at line ends), in reading order; lines without
  // characters are left out.
  std::vector<Ref<Selection>> selectionsByLine() const;
  // Adds another selection's ranges (merging overlapping ones of a page).
  void addSelection(const Selection& other);

  std::size_t numberOfTextRangesOnPage(const Page* page) const;
  TextRange rangeAtIndex_onPage(std::size_t index, const Page* page) const;

  // The first and last character of the selection (page order, then text order).
  struct Position {
    Page* page = nullptr;
    std::size_t index = 0;
  };
  std::optional<Position> firstCharacter() const;
  std::optional<Position> lastCharacter() const;

 private:
  struct Run {
    Ref<Page> page;
    std::vector<TextRange> ranges;
  };
  Run* runFor(Page* page, bool create);
  const Run* runFor(const Page* page) const;
  static void mergeRange(std::vector<TextRange>& ranges, TextRange r);
  std::vector<Run> runs_;
};

}  // namespace pf::pdf
