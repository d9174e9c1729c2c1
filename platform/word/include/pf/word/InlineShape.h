#pragma once

#include <memory>

#include "pf/word/Object.h"
#include "pf/word/Range.h"

namespace pf::word {

// A picture or other object that sits in the text as one character.
class InlineShape : public Object {
 public:
  InlineShape(std::shared_ptr<detail::DocState> doc, int story, std::int32_t at);
  ~InlineShape() override;
  InlineShape(const InlineShape&) = delete;
  InlineShape& operator=(const InlineShape&) = delete;

  bool valid() const override;
  // The shape's one position; for a linked object, its whole LINK field.
  RangePtr range() const;
  // The field whose result holds the shape (a linked object's LINK field), or null.
  FieldPtr field() const;
  // Its size in points, as the file gives it.
  double width() const;
  double height() const;

 private:
  std::shared_ptr<detail::DocState> doc_;
  std::unique_ptr<detail::Live> live_;
};

}  // namespace pf::word
