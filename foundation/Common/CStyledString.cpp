/*
 * Edits, cuts, joins and trims text whose formatting is kept apart as a list of run lengths,
 * changing both halves together so that the lengths still add up to the text. Insert, Delete and
 * Replace check the position, cut the range, change the text and then hand the same range to the
 * run array. Left, Right and Mid pair a substring with the matching runs.Mid; the trims and the
 * shortening branch of ReplaceStyledStr build on them. Appending lengthens the last run or merges
 * at the seam. StyleRunsAreValid tests that text and runs agree, and ValidateStyleRuns restores
 * it.
 */
#include "foundation/Common/CStyledString.h"

#include <algorithm>
#include <cwchar>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace {

CStyleRunElement PlainRun(int length) {
  CStyleRunElement run;
  run.length = length;
  return run;
}

// a += b with the seam merged as by the concatenation of two styled strings.
void AppendStyled(CStyledString& a, const CStyledString& b) {
  a.text += b.text;
  a.runs += b.runs;
}

// A null set matches nothing, and neither does NUL, which ends the set.
bool InSet(wchar_t ch, const wchar_t* set) {
  if (set == nullptr) return false;
  for (const wchar_t* p = set; *p != L'\0'; ++p) {
    if (*p == ch) return true;
  }
  return false;
}

}  // namespace

CStyledString::CStyledString(const wchar_t* source) {
  if (source != nullptr && *source != L'\0') {
    text = source;
    runs.Add(PlainRun(static_cast<int>(text.size())));
  }
}

CStyledString::CStyledString(const wchar_t* source, int length) {
  // Tested before the cast to size_t, which would turn a negative length into a huge one. A null
  // source passes when the length is 0.
  if (length < 0) throw std::length_error("negative styled string length");
  if (length > 0) {
    if (source == nullptr) throw std::invalid_argument("null text with a length");
    text.assign(source, static_cast<std::size_t>(length));
    runs.Add(PlainRun(length));
  }
}

CStyledString& CStyledString::operator+=(wchar_t ch) {
  text += ch;
  if (runs.IsEmpty()) {
    runs.Add(PlainRun(1));
  } else {
    runs[runs.GetSize() - 1].length += 1;
  }
  return *this;
}

CStyledString& CStyledString::operator+=(const wchar_t* source) {
  if (source == nullptr || *source == L'\0') return *this;
  const std::size_t n = std::wcslen(source);
  text.append(source, n);
  if (runs.IsEmpty()) {
    runs.Add(PlainRun(static_cast<int>(n)));
  } else {
    runs[runs.GetSize() - 1].length += static_cast<std::int32_t>(n);
  }
  return *this;
}

void CStyledString::AddStyledCharacter(wchar_t ch, std::uint16_t face) {
  // The copied last run supplies size, font and character set; only length and style bits are
  // replaced. After a bold run of 4, a bold character makes it 5, while an italic one starts a new
  // run of 1.
  CStyleRunElement run = runs.IsEmpty() ? CStyleRunElement{} : runs[runs.GetSize() - 1];
  run.length = 1;
  run.face = face;
  text += ch;
  runs += run;
}

void CStyledString::AddStyledText(const wchar_t* source, int count, const CStyleRunElement& run) {
  if (count <= 0) return;
  if (source == nullptr) throw std::invalid_argument("null text with a count");
  text.append(source, static_cast<std::size_t>(count));
  // The run's length is not compared with count, so the caller must pass them equal or the lengths
  // no longer add up to the text.
  runs += run;
}

void CStyledString::CheckPosition(int position) const {
  // A position equal to the length passes, which lets Insert append. The sign is tested first
  // because the cast would hide it.
  if (position < 0 || static_cast<std::size_t>(position) > text.size())
    throw std::out_of_range("position outside the styled string");
}

void CStyledString::Insert(int position, const wchar_t* source, int count) {
  CheckPosition(position);
  if (count <= 0) return;
  if (source == nullptr) throw std::invalid_argument("null text with a count");
  text.insert(static_cast<std::size_t>(position), source, static_cast<std::size_t>(count));
  runs.Replace(position, 0, count);
}

void CStyledString::Delete(int position, int count) {
  CheckPosition(position);
  const int available = GetLength() - position;
  // With 5 characters, position 3 and count 10, available is 2 and only those 2 go; text and runs
  // must both get this reduced count.
  count = std::min(count, available);
  if (count <= 0) return;
  text.erase(static_cast<std::size_t>(position), static_cast<std::size_t>(count));
  runs.Replace(position, count, 0);
}

void CStyledString::Replace(int start, int end, const wchar_t* source, int count) {
  CheckPosition(start);
  if (end < start) throw std::out_of_range("range ends before it starts");
  // Cutting end cannot bring it below start, as start has already been checked against the length.
  end = std::min(end, GetLength());
  count = std::max(count, 0);
  if (count > 0 && source == nullptr) throw std::invalid_argument("null text with a count");
  // With count 0 the source may be null, so an empty literal stands in and the call is a plain
  // deletion.
  text.replace(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start),
               count > 0 ? source : L"", static_cast<std::size_t>(count));
  runs.Replace(start, end - start, count);
}

CStyledString CStyledString::Left(int n) const {
  n = std::clamp(n, 0, GetLength());
  CStyledString result;
  result.text = text.substr(0, static_cast<std::size_t>(n));
  result.runs = runs.Mid(0, n);
  return result;
}

CStyledString CStyledString::Right(int n) const {
  n = std::max(n, 0);
  if (n > GetLength()) throw std::out_of_range("count longer than the styled string");
  CStyledString result;
  const int start = GetLength() - n;
  result.text = text.substr(static_cast<std::size_t>(start));
  result.runs = runs.Mid(start, n);
  return result;
}

CStyledString CStyledString::Mid(int start, int count) const {
  CheckPosition(start);
  // The check above keeps the upper bound at 0 or more, as std::clamp requires.
  count = std::clamp(count, 0, GetLength() - start);
  CStyledString result;
  result.text = text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(count));
  result.runs = runs.Mid(start, count);
  return result;
}

bool CStyledString::StyleRunsAreValid() const {
  if (text.empty()) return runs.IsEmpty();
  std::int64_t total = 0;
  for (int i = 0; i < runs.GetSize(); ++i) {
    // Each length is tested by itself, since the sum alone would accept runs of 5 and -2 over 3
    // characters.
    if (runs[i].length < 1 || runs[i].size > 255) return false;
    total += runs[i].length;
  }
  return total == static_cast<std::int64_t>(text.size());
}

void CStyledString::ValidateStyleRuns() {
  if (StyleRunsAreValid()) return;
  runs.SetSize(0);
  if (!text.empty()) runs.Add(PlainRun(GetLength()));
}

void CStyledString::ReplaceStyledStr(CStyledString& target, const wchar_t* search,
                                     const wchar_t* replacement) {
  if (search == nullptr || *search == L'\0') return;
  const std::wstring_view pattern(search);
  const CStyledString inserted(replacement);

  if (inserted.text.size() < pattern.size()) {
    // Every round shortens the text, so this ends. An occurrence left of
    // p - |pattern| + 1 would have been found before p, so the search resumes there.
    std::size_t from = 0;
    for (;;) {
      const std::size_t p = target.text.find(pattern, from);
      if (p == std::wstring::npos) return;
      const int at = static_cast<int>(p);
      const int after = at + static_cast<int>(pattern.size());
      // Rebuilt from the two sides of the match. Removing "ab" from "aabb" finds it at 1 and
      // leaves "ab"; the search resumes at 0, finds the new match and leaves an empty string.
      CStyledString next = target.Left(at) + inserted;
      AppendStyled(next, target.Right(target.GetLength() - after));
      target = std::move(next);
      from = p >= pattern.size() - 1 ? p - (pattern.size() - 1) : 0;
    }
  }

  std::size_t p = target.text.find(pattern);
  if (p == std::wstring::npos) return;
  // The pieces are joined as by concatenation (merging at each seam), into a
  // vector so that many occurrences do not reallocate the runs each time.
  std::wstring text;
  std::vector<CStyleRunElement> runs;
  auto append = [&](const CStyledString& piece) {
    text += piece.text;
    for (int i = 0; i < piece.runs.GetSize(); ++i) {
      // Only a piece's first run can merge, so equal neighbours inside a piece stay separate.
      // Replacing "-" by "+" in a plain "a-b" appends three runs of 1, which grow into a single
      // run of 3.
      if (i == 0 && !runs.empty() && runs.back().SameStyle(piece.runs[0])) {
        runs.back().length += piece.runs[0].length;
      } else {
        runs.push_back(piece.runs[i]);
      }
    }
  };
  std::size_t from = 0;
  while (p != std::wstring::npos) {
    append(target.Mid(static_cast<int>(from), static_cast<int>(p - from)));
    append(inserted);
    from = p + pattern.size();
    p = target.text.find(pattern, from);
  }
  append(target.Mid(static_cast<int>(from), target.GetLength() - static_cast<int>(from)));
  target.text = std::move(text);
  // Sizing comes first, because std::copy needs the slots to exist.
  target.runs.SetSize(static_cast<int>(runs.size()));
  std::copy(runs.begin(), runs.end(), target.runs.GetData());
}

CStyledString& CStyledString::operator+=(const CStyledString& other) {
  AppendStyled(*this, other);
  return *this;
}

CStyledString operator+(const CStyledString& a, const CStyledString& b) {
  CStyledString result(a);
  AppendStyled(result, b);
  return result;
}

// The added text takes the style of a's last run, so bold "x" plus "y" is one bold run of 2. With
// the plain text on the left, as in the next operator, "y" gets its own plain run instead.
CStyledString operator+(const CStyledString& a, const wchar_t* b) {
  CStyledString result(a);
  result += b;
  return result;
}

CStyledString operator+(const wchar_t* a, const CStyledString& b) {
  CStyledString result(a);
  AppendStyled(result, b);
  return result;
}

// Strings that look alike can differ here: one bold run of 5 is not equal to bold runs of 2 and 3.
bool operator==(const CStyledString& a, const CStyledString& b) {
  return a.text == b.text && a.runs == b.runs;
}

// Scans first and cuts once, leaving an untouched string as it is. Trimming "ab. " by " ." lowers
// keep from 4 to 2. A null or empty set trims nothing.
void RightTrim(CStyledString& s, const wchar_t* set) {
  int keep = s.GetLength();
  while (keep > 0 && InSet(s.text[keep - 1], set))
    --keep;
  if (keep != s.GetLength()) s = s.Left(keep);
}

void LeftTrim(CStyledString& s, const wchar_t* set) {
  int drop = 0;
  while (drop < s.GetLength() && InSet(s.text[drop], set))
    ++drop;
  if (drop != 0) s = s.Right(s.GetLength() - drop);
}

// Keeps everything up to the last character found in the set. A null or empty set matches nothing,
// so the whole string is removed.
void RightTrimNot(CStyledString& s, const wchar_t* set) {
  int keep = s.GetLength();
  while (keep > 0 && !InSet(s.text[keep - 1], set))
    --keep;
  if (keep != s.GetLength()) s = s.Left(keep);
}

// With the digits as set, "xx12" has drop 2 and becomes "12".
void LeftTrimNot(CStyledString& s, const wchar_t* set) {
  int drop = 0;
  while (drop < s.GetLength() && !InSet(s.text[drop], set))
    ++drop;
  if (drop != 0) s = s.Right(s.GetLength() - drop);
}
