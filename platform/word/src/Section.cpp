/*
 * Turns a one-based section number into a range of the main story. The bounds are worked out from
 * the current section marks on each call, so adding or removing an earlier mark changes which text
 * the same object means.
 */
#include "pf/word/Section.h"

#include "pf/word/ComError.h"
#include "platform/word/src/DocState.h"

namespace pf::word {

using namespace detail;

Section::Section(std::shared_ptr<DocState> doc, int index) : doc_(std::move(doc)), index_(index) {}

namespace {
// Section k runs from after the (k-1)th mark with section properties to the kth, or the end.
std::pair<std::int32_t, std::int32_t> span(DocState& d, int index) {
  // With marks at 10 and 25 and a size of 40, the sections are [0, 11), [11, 26) and [26, 40).
  // Each mark belongs to the section it ends, and any other index gives {-1, -1}.
  const Story& s = d.main();
  const std::vector<std::int32_t>& breaks = s.sectionBreaks();
  const auto k = static_cast<std::size_t>(index);
  if (index < 1 || k > breaks.size() + 1) return {-1, -1};
  const std::int32_t start = k == 1 ? 0 : breaks[k - 2] + 1;
  return {start, k <= breaks.size() ? breaks[k - 1] + 1 : s.size()};
}
}  // namespace

bool Section::valid() const {
  return doc_->open && span(*doc_, index_).first >= 0;
}

RangePtr Section::range() const {
  if (!doc_->open) throw com::Error(com::kObjectDeleted, "the document is closed");
  auto [a, b] = span(*doc_, index_);
  if (a < 0) throw com::Error(com::kBadIndex, "no such section");
  return std::make_shared<Range>(doc_, doc_->main().id, a, b);
}

}  // namespace pf::word
