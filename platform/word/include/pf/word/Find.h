#pragma once

#include <string>

namespace pf::word {

class Range;

// The find of a range. execute searches the story's visible text (field results, not
// codes) from the range: a collapsed range searches to the story's end, a wider one within
// itself. On a match the range becomes the match. Wildcards: docs/word-model.md.
class Find {
 public:
  explicit Find(Range& range) : range_(range) {}

  const std::u16string& text() const { return text_; }
  void setText(std::u16string t) { text_ = std::move(t); }
  bool matchWildcards() const { return wildcards_; }
  void setMatchWildcards(bool on) { wildcards_ = on; }
  bool matchCase() const { return matchCase_; }
  void setMatchCase(bool on) { matchCase_ = on; }
  bool forward() const { return forward_; }
  void setForward(bool on) { forward_ = on; }
  void clearFormatting() {}

  bool execute();

 private:
  Range& range_;
  std::u16string text_;
  bool wildcards_ = false;
  bool matchCase_ = false;
  bool forward_ = true;
};

}  // namespace pf::word
