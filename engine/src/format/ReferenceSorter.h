#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/src/format/FormatSession.h"
#include "formats/stylefile/BibStyleRec.h"

namespace OZ::Query {
class SortKeyMaker;
}
namespace OZ::Store {
struct WordLists;
}

namespace OZ::Format {

// Orders references by the sort keys of a style (StyleSortRec): each key a field of the
// style's numbering, ascending or descending; names by family name (particles after),
// then given names; authors and titles without a leading word of the user's stop lists
// (OZ::Store::WordListStore, read when the sorter is made); the first author alone (0x5001)
// and the number of authors as one, two or more (0x5002). Ties keep their order.
// Collation follows the keys' locale text, else English.
class ReferenceSorter {
 public:
  ReferenceSorter(const Ovalith::BibStyleRec& style, const Ovalith::StyleSortRec& sort);
  ~ReferenceSorter();

  bool HasKeys() const { return !m_keys.empty(); }
  void Sort(std::vector<ReferenceState*>& references) const;
  // The key text of one field of a reference (for tests and ties).
  std::wstring KeyText(const FormatRecord& record, std::int32_t field) const;

 private:
  const Ovalith::BibStyleRec& m_style;
  std::vector<Ovalith::SortByRec> m_keys;
  std::unique_ptr<Query::SortKeyMaker> m_collator;
  std::shared_ptr<const Store::WordLists> m_lists;
};

}  // namespace OZ::Format
