#include "pf/pdf/Selection.h"

#include <algorithm>

#include "pf/pdf/Page.h"

namespace pf::pdf {

namespace {

Rect unionOf(const Rect& a, const Rect& b) {
  if (a.isEmpty()) return b;
  if (b.isEmpty()) return a;
  const double x0 = std::min(a.minX(), b.minX()), y0 = std::min(a.minY(), b.minY());
  const double x1 = std::max(a.maxX(), b.maxX()), y1 = std::max(a.maxY(), b.maxY());
  return Rect(x0, y0, x1 - x0, y1 - y0);
}

}  // namespace

Selection::Selection(Page* page, TextRange range) {
  if (page && range.length > 0) runs_.push_back(Run{Ref<Page>(page), {range}});
}

Ref<Selection> Selection::copy() const {
  auto s = make<Selection>();
  s->runs_ = runs_;
  return s;
}

bool Selection::isEmpty() const {
  for (const Run& r : runs_)
    for (const TextRange& t : r.ranges)
      if (t.length > 0) return false;
  return true;
}

std::vector<Page*> Selection::pages() const {
  std::vector<Page*> out;
  for (const Run& r : runs_)
    out.push_back(r.page.get());
  return out;
}

Selection::Run* Selection::runFor(Page* page, bool create) {
  for (Run& r : runs_)
    if (r.page.get() == page) return &r;
  if (!create) return nullptr;
  runs_.push_back(Run{Ref<Page>(page), {}});
  return &runs_.back();
}

const Selection::Run* Selection::runFor(const Page* page) const {
  for (const Run& r : runs_)
    if (r.page.get() == page) return &r;
  return nullptr;
}

void Selection::mergeRange(std::vector<TextRange>& ranges, TextRange r) {
  if (r.length == 0) return;
  ranges.push_back(r);
  std::sort(ranges.begin(), ranges.end(),
            [](const TextRange& a, const TextRange& b) { return a.location < b.location; });
  std::vector<TextRange> merged;
  for (const TextRange& t : ranges) {
    if (!merged.empty() && t.location <= merged.back().end())
      merged.back().length = std::max(merged.back().end(), t.end()) - merged.back().location;
    else
      merged.push_back(t);
  }
  ranges = std::move(merged);
}

void Selection::addSelection(const Selection& other) {
  const std::vector<Run> theirs = other.runs_;  // other may be this
  for (const Run& r : theirs) {
    Run* mine = runFor(r.page.get(), true);
    for (const TextRange& t : r.ranges)
      mergeRange(mine->ranges, t);
  }
}

String Selection::string() const {
  String out;
  bool first = true;
  for (const Run& r : runs_) {
    const String& text = r.page->string();
    for (const TextRange& t : r.ranges) {
      if (t.location >= text.length()) continue;
      if (!first) out.append(String(u"\n"));
      first = false;
      out.append(text.substring(t.location, std::min(t.length, text.length() - t.location)));
    }
  }
  return out;
}

Rect Selection::boundsForPage(const Page* page) const {
  const Run* r = runFor(page);
  if (!r) return Rect();
  Rect bounds;
  for (const TextRange& t : r->ranges)
    for (std::size_t i = t.location; i < t.end(); ++i)
      bounds = unionOf(bounds, r->page->characterBoundsAtIndex(i));
  return bounds;
}

std::vector<Ref<Selection>> Selection::selectionsByLine() const {
  std::vector<Ref<Selection>> out;
  for (const Run& r : runs_) {
    const std::vector<TextRange>& lines = r.page->lineRanges();
    for (const TextRange& t : r.ranges) {
      for (const TextRange& line : lines) {
        const std::size_t from = std::max(t.location, line.location);
        const std::size_t to = std::min(t.end(), line.end());
        if (from < to) out.push_back(make<Selection>(r.page.get(), TextRange{from, to - from}));
      }
    }
  }
  return out;
}

std::size_t Selection::numberOfTextRangesOnPage(const Page* page) const {
  const Run* r = runFor(page);
  return r ? r->ranges.size() : 0;
}

TextRange Selection::rangeAtIndex_onPage(std::size_t index, const Page* page) const {
  const Run* r = runFor(page);
  if (!r || index >= r->ranges.size()) return {};
  return r->ranges[index];
}

std::optional<Selection::Position> Selection::firstCharacter() const {
  for (const Run& r : runs_)
    if (!r.ranges.empty()) return Position{r.page.get(), r.ranges.front().location};
  return std::nullopt;
}

std::optional<Selection::Position> Selection::lastCharacter() const {
  for (auto it = runs_.rbegin(); it != runs_.rend(); ++it)
    if (!it->ranges.empty()) return Position{it->page.get(), it->ranges.back().end() - 1};
  return std::nullopt;
}

}  // namespace pf::pdf
