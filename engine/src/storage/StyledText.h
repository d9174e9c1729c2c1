#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace OZ::Store {

// Style bits of a run: 0x01 bold, 0x02 italic, 0x04 underline, 0x08 small
// caps, 0x20 superscript, 0x40 subscript. Other bits are kept as given.
struct StyleRun {
  static constexpr std::size_t kMaxFontLength = 63;
  // Marks of a title's case, never drawn (docs/import-mapping.md): a title written in
  // title case by BibTeX's convention, which a style writing sentence case lowers, and
  // the runs of it that braces protect, whose capitals every style keeps. A title
  // without either is as entered.
  static constexpr std::uint16_t kTitleCased = 0x2000;
  static constexpr std::uint16_t kCaseProtected = 0x1000;
  static constexpr std::uint16_t kCaseMarks = kTitleCased | kCaseProtected;

  std::uint32_t length = 0;  // in characters of the wide text
  std::wstring font;
  std::uint16_t style = 0;
  std::uint16_t size = 0;
  std::uint8_t charset = 0;

  bool sameLook(const StyleRun& other) const {
    return style == other.style && size == other.size && charset == other.charset &&
           font == other.font;
  }
  bool isPlain() const { return style == 0 && size == 0 && charset == 0 && font.empty(); }
  bool operator==(const StyleRun&) const = default;
};

// A field value: text plus the runs that style it. After normalize() the runs
// cover the text exactly, none is empty and no two neighbours look the same.
class StyledText {
 public:
  StyledText() = default;
  explicit StyledText(std::wstring text) : text_(std::move(text)) { normalize(); }
  StyledText(std::wstring text, std::vector<StyleRun> runs)
      : text_(std::move(text)), runs_(std::move(runs)) {
    normalize();
  }

  const std::wstring& text() const { return text_; }
  const std::vector<StyleRun>& runs() const { return runs_; }
  bool empty() const { return text_.empty(); }
  // No styling beyond one plain run over the whole text.
  bool isPlain() const { return runs_.empty() || (runs_.size() == 1 && runs_[0].isPlain()); }

  // Appends a piece of text in one look (the way fields are written piece by piece).
  void append(std::wstring_view piece, const StyleRun& look);
  void clear();
  // Restores the invariants. Text without runs, and any tail the runs leave
  // uncovered, gets a plain run: text is never dropped for want of styling.
  void normalize();

  // Compact binary form of the runs, kept beside the plain text.
  std::string encodeRuns() const;
  // Reads runs written by encodeRuns for this text. A damaged blob leaves the
  // text with one plain run and answers false.
  bool decodeRuns(std::string_view blob);

  bool operator==(const StyledText&) const = default;

 private:
  std::wstring text_;
  std::vector<StyleRun> runs_;
};

}  // namespace OZ::Store
