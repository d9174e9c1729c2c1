#pragma once

#include <memory>

#include "pf/word/Object.h"
#include "pf/word/Range.h"

namespace pf::word {

// A section of the main text: the paragraphs up to one whose mark carries section
// properties, or to the end.
class Section : public Object {
 public:
  Section(std::shared_ptr<detail::DocState> doc, int index);
  bool valid() const override;
  int index() const { return index_; }
  RangePtr range() const;

 private:
  std::shared_ptr<detail::DocState> doc_;
  int index_;
};

}  // namespace pf::word
