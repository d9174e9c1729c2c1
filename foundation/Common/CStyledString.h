#pragma once

#include <cstdint>
#include <string>

#include "foundation/Common/CStyleRunArray.h"
#include "foundation/Common/CStyleRunElement.h"

// Text with the formatting of every character, held as style runs: run 0 covers
// the first run-length characters, run 1 the next ones, and so on.
//
// Valid: either the text is empty and there are no runs, or every run has a
// length of at least 1 and a size of at most 255 and the lengths add up to the
// text's length. Every operation keeps a valid string valid when its arguments
// lie inside the text.
class CStyledString {
 public:
  std::wstring text;  // 32-bit characters; may hold NUL when built with a length
  CStyleRunArray runs;

  CStyledString() = default;
  // One plain run over a non-empty text; a null text is the empty string.
  CStyledString(const wchar_t* text);  // NOLINT(google-explicit-constructor)
  // Exactly length characters, NULs included; a negative length throws
  // std::length_error.
  CStyledString(const wchar_t* text, int length);
  CStyledString(const CStyledString&) = default;
  CStyledString(CStyledString&&) noexcept = default;
  CStyledString& operator=(const CStyledString&) = default;
  CStyledString& operator=(CStyledString&&) noexcept = default;

  int GetLength() const { return static_cast<int>(text.size()); }
  bool IsEmpty() const { return text.empty(); }

  // The character joins the last run; without runs it gets a plain run.
  CStyledString& operator+=(wchar_t ch);
  CStyledString& operator+=(const wchar_t* text);
  // Appends the other's text and runs, merging the runs that meet when they look alike.
  CStyledString& operator+=(const CStyledString& other);

  // Appends ch with the given style bits and the size, font and character set
  // of the last run, merging with that run when the style is the same.
  void AddStyledCharacter(wchar_t ch, std::uint16_t face);
  // Appends count characters with run (its length is taken as given), merging.
  void AddStyledText(const wchar_t* text, int count, const CStyleRunElement& run);

  // Positions past the end throw std::out_of_range and change nothing; ranges
  // that reach past the end are cut there.
  void Insert(int position, const wchar_t* text, int count);
  void Delete(int position, int count);
  // Replaces [start, end) by count characters of text.
  void Replace(int start, int end, const wchar_t* text, int count);

  // Negative counts are taken as 0.
  [[nodiscard]] CStyledString Left(int n) const;
  // n above the length throws std::out_of_range.
  [[nodiscard]] CStyledString Right(int n) const;
  // A start past the end throws std::out_of_range.
  [[nodiscard]] CStyledString Mid(int start, int count) const;

  bool StyleRunsAreValid() const;
  // Keeps valid runs; otherwise one plain run over the whole text (none when
  // the text is empty): untrusted formatting is dropped as a whole.
  void ValidateStyleRuns();

  // Replaces the occurrences of search by replacement as unstyled text. A
  // replacement shorter than search is applied again from the start until no
  // occurrence is left, so text that a removal brings together is replaced as
  // well; any other replacement is one left-to-right pass over the occurrences
  // present before the call, because repeating it need not end.
  static void ReplaceStyledStr(CStyledString& target, const wchar_t* search,
                               const wchar_t* replacement);

 private:
  void CheckPosition(int position) const;
};

CStyledString operator+(const CStyledString& a, const CStyledString& b);
CStyledString operator+(const CStyledString& a, const wchar_t* b);
CStyledString operator+(const wchar_t* a, const CStyledString& b);
// Same text and, run by run, the same style and length.
bool operator==(const CStyledString& a, const CStyledString& b);
inline bool operator!=(const CStyledString& a, const CStyledString& b) {
  return !(a == b);
}

// Trims by a zero-terminated set of characters, cutting the runs with the text.
void RightTrim(CStyledString& s, const wchar_t* set);
void LeftTrim(CStyledString& s, const wchar_t* set);
void RightTrimNot(CStyledString& s, const wchar_t* set);
void LeftTrimNot(CStyledString& s, const wchar_t* set);
