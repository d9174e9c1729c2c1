#pragma once

#include <cstdint>

#include "formats/wt/Citation.h"
#include "mfc/CString.h"

namespace WT {

// A piece of a citation text: where it starts and how long it is; both 0 when absent.
struct TextOffsetPair {
  std::int32_t start = 0;
  std::int32_t length = 0;
};

// What one parse of a citation text found.
struct CitRec {
  TextOffsetPair prefix;
  TextOffsetPair author;
  TextOffsetPair year;
  bool authorYear = false;
  bool hidden = false;
  bool sharedGroups = false;
  TextOffsetPair idText;
  TextOffsetPair suffix;
  TextOffsetPair pages;
  std::int32_t recNum = 0;
};

// A cursor over the text of one citation of a temporary citation, with the syntax of the
// preferences read when it is made.
class CitationParser {
 public:
  CitationParser(const wchar_t* text, std::int32_t length);

  bool _ParseCit(CitRec& rec);
  // Field mode skips leading white space and stops at "," and the record-number marker
  // too; raw mode stops at the prefix marker instead.
  void _ParseString(TextOffsetPair& piece, bool raw);
  bool _ParseRecNum(std::int32_t& number);

 private:
  wchar_t At(std::int32_t i) const { return i < length_ ? text_[i] : L'\0'; }
  void SkipWhite();
  bool Matches(const wchar_t* word) const;

  const wchar_t* text_;
  std::int32_t length_;
  std::int32_t position_ = 0;
  wchar_t close_;
  wchar_t prefixMarker_;
  wchar_t recNumMarker_;
};

// Parses the text of one citation (no delimiters, no separators) into citation. False, and
// citation unchanged, when the text names nothing; a note sets only the note.
bool ParseUnformatted(CString text, Citation& citation);

}  // namespace WT
