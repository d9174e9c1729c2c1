#pragma once

#include <memory>

#include "pf/word/Object.h"
#include "pf/word/Range.h"

namespace pf::word {

// A footnote or endnote: its reference mark in the text and its text in the notes story.
class Note : public Object {
 public:
  Note(std::shared_ptr<detail::DocState> doc, int story, std::int32_t reference);
  ~Note() override;
  bool valid() const override;
  StoryType kind() const;
  int id() const;
  // The note's text: what follows its own mark, without the final paragraph mark.
  RangePtr range() const;
  RangePtr reference() const;
  // Deletes the reference and the note.
  void remove();

 private:
  std::shared_ptr<detail::DocState> doc_;
  std::unique_ptr<detail::Live> live_;
};

}  // namespace pf::word
