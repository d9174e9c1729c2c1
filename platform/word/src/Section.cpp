#include "pf/word/Section.h"

#include "pf/word/ComError.h"
#include "platform/word/src/DocState.h"

namespace pf::word {

using namespace detail;

Section::Section(std::shared_ptr<DocState> doc, int index) : doc_(std::move(doc)), index_(index) {}

namespace {
// Section k runs from after the (k-1)th mark with section properties to the kth, or the end.
std::pair<std::int32_t, std::int32_t> span(DocState& d, int index) {
  const Story& s = d.main();
  std::int32_t start = 0;
  int k = 1;
  for (std::int32_t i = 0; i < s.size(); ++i) {
    const Atom& a = s.atoms[i];
    if ((a.kind == AtomKind::ParaEnd || a.kind == AtomKind::CellEnd) && a.extra && a.extra->pPr &&
        a.extra->pPr->child("w:sectPr")) {
      if (k == index) return {start, i + 1};
      start = i + 1;
      ++k;
    }
  }
  if (k == index) return {start, s.size()};
  return {-1, -1};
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
