/*
 * Searches the visible text of a range's story and moves the range onto the match, leaving it as
 * it was when there is none.
 */
#include "pf/word/Find.h"

#include "pf/word/ComError.h"
#include "pf/word/Range.h"
#include "platform/word/src/TextRules.h"
#include "platform/word/src/Wildcard.h"

namespace pf::word {

bool Find::execute() {
  auto pattern = detail::Pattern::compile(text_, wildcards_, matchCase_);
  if (!pattern) throw com::Error(com::kValueTooLong, "the find text is not a valid pattern");
  detail::DocState& d = *range_.doc();
  const detail::Story& s = d.story(range_.storyId());
  // A range that is not empty limits the search to itself; an empty one searches on to the story's
  // end, or back to its start.
  const bool within = range_.start() != range_.end();
  const std::int32_t from = forward_ || within ? range_.start() : 0;
  const std::int32_t to = forward_ || within ? (within ? range_.end() : s.size()) : range_.start();
  const detail::TextView view = detail::visibleView(s, from, to, detail::showsFinalText(d));
  std::optional<std::pair<std::size_t, std::size_t>> hit;
  if (forward_) {
    hit = pattern->search(view.text, 0);
  } else {
    for (std::size_t at = 0;;) {
      auto h = pattern->search(view.text, at);
      if (!h) break;
      hit = h;
      // Going one character on keeps overlapping matches, so a backward search for "aa" in "aaa"
      // ends on the second.
      at = h->first + 1;
    }
  }
  if (!hit) return false;
  range_.setRange(view.pos[hit->first], view.pos[hit->second - 1] + 1);
  return true;
}

}  // namespace pf::word
