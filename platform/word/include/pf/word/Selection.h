#pragma once

#include "pf/word/Range.h"

namespace pf::word {

// The selection of a document's window: a range that also knows its type.
class Selection : public Range {
 public:
  explicit Selection(std::shared_ptr<detail::DocState> doc);

  SelectionType type() const;
  // A new range over the selection.
  RangePtr range() const { return duplicate(); }
  // Typing: replaces the selection and leaves an insertion point after the text.
  void typeText(const std::u16string& text);
};

}  // namespace pf::word
