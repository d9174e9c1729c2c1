#pragma once

#include <memory>
#include <string>

#include "pf/word/Field.h"
#include "pf/word/Object.h"

namespace pf::word {

// A hyperlink: a HYPERLINK field (a hyperlink element of the file reads as one).
class Hyperlink : public Object {
 public:
  explicit Hyperlink(FieldPtr field) : field_(std::move(field)) {}
  bool valid() const override { return field_ && field_->valid(); }
  // The text shown (the field's result).
  RangePtr range() const { return field_->result(); }
  std::u16string address() const;
  std::u16string subAddress() const;
  FieldPtr field() const { return field_; }
  // Removes the link, keeping its text.
  void remove() { field_->unlink(); }

 private:
  FieldPtr field_;
};

}  // namespace pf::word
