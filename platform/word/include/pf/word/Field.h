#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "pf/word/Constants.h"
#include "pf/word/Object.h"
#include "pf/word/Range.h"

namespace pf::word {

// A field: begin mark, code, optional separator and result, end mark. The handle follows
// its begin mark and stops being valid when the field goes.
class Field : public Object {
 public:
  Field(std::shared_ptr<detail::DocState> doc, int story, std::int32_t begin);
  ~Field() override;
  Field(const Field&) = delete;
  Field& operator=(const Field&) = delete;

  bool valid() const override;

  FieldType type() const;
  FieldKind kind() const;
  RangePtr code() const;
  // The result; for a field without a separator, an empty range before its end mark.
  RangePtr result() const;
  std::u16string data() const;
  // At most kMaxData units.
  void setData(const std::u16string& data);
  bool locked() const;
  void setLocked(bool on);
  // Recomputes the result as docs/word-model.md says for its type; locked fields keep theirs.
  void update();
  // Field.Delete.
  void remove();
  void select();
  // Replaces the field by its result.
  void unlink();
  FieldPtr next() const;
  FieldPtr previous() const;
  // 1-based position among the story's fields.
  int index() const;

  std::int32_t beginPosition() const;
  int storyId() const;

  static constexpr std::size_t kMaxData = 16384;

 private:
  friend class Range;
  struct Extent;
  Extent extent() const;
  std::shared_ptr<detail::DocState> doc_;
  std::unique_ptr<detail::Live> live_;
};

}  // namespace pf::word
