/*
 * Changes letter case through ICU, in plain strings and in styled ones whose runs must stay in
 * step with the text. Map does the full mapping on a copy, and the range functions write its
 * result back and return the new length, because mapping can lengthen text. HeadlineCase walks a
 * styled text word by word, asking the rules object where words lie and which deserve a capital.
 * Each change may move the word's end, so the walk continues from the updated end.
 */
#include "foundation/Common/TextCase.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <stdexcept>

#include "foundation/Common/CStyledString.h"
#include "pf/TextConversion.h"

namespace Ovalith::TextCase {

std::wstring Map(std::wstring_view text, Mapping mapping) {
  if (text.empty()) return {};
  const std::u16string source = pf::wideToUtf16Replacing(text);
  // Full case mapping yields at most three UTF-16 units for one, as when U+0390 is uppercased, so
  // a single call with this buffer is enough.
  std::u16string result(source.size() * 3 + 4, u'\0');
  UErrorCode status = U_ZERO_ERROR;
  auto* dest = reinterpret_cast<UChar*>(result.data());
  const auto* src = reinterpret_cast<const UChar*>(source.data());
  const auto capacity = static_cast<int32_t>(result.size());
  const auto length = static_cast<int32_t>(source.size());
  int32_t written = 0;
  switch (mapping) {
    case Mapping::kUpper:
      written = u_strToUpper(dest, capacity, src, length, "", &status);
      break;
    case Mapping::kLower:
      written = u_strToLower(dest, capacity, src, length, "", &status);
      break;
    case Mapping::kTitle:
      // With no break iterator given, ICU finds the word boundaries itself, capitalising the start
      // of each word and lowering the rest.
      written = u_strToTitle(dest, capacity, src, length, nullptr, "", &status);
      break;
  }
  if (U_FAILURE(status)) throw std::runtime_error("case mapping failed");
  result.resize(static_cast<std::size_t>(written));
  return pf::utf16ToWideReplacing(result);
}

std::int64_t MapText(std::wstring& text, std::int64_t start, std::int64_t count, Mapping mapping) {
  if (start < 0 || count < 0 || start + count > static_cast<std::int64_t>(text.size())) {
    throw std::out_of_range("case mapping range");
  }
  // The result is built apart from text, which the view points into, so text is unchanged if Map
  // throws. Uppercasing one character at 4 in "Straße" gives "StraSSe" and returns 2.
  const std::wstring mapped =
      Map(std::wstring_view(text.data() + start, static_cast<std::size_t>(count)), mapping);
  text.replace(static_cast<std::size_t>(start), static_cast<std::size_t>(count), mapped);
  return static_cast<std::int64_t>(mapped.size());
}

// When the length is kept the text changes in place; otherwise each character is mapped on
// its own and replaced through the string's edit, so its run takes up what it became.
std::int64_t MapRange(CStyledString& s, std::int64_t start, std::int64_t count, Mapping mapping) {
  if (count <= 0) return 0;
  const std::wstring_view range(s.text.data() + start, static_cast<std::size_t>(count));
  const std::wstring whole = Map(range, mapping);
  if (static_cast<std::int64_t>(whole.size()) == count) {
    s.text.replace(static_cast<std::size_t>(start), whole.size(), whole);
    return count;
  }
  std::int64_t newCount = 0;
  // Going backwards keeps the positions still to be visited valid when a replacement grows.
  // Uppercasing "Straße" maps the e, replaces ß with SS through Replace, then continues with the
  // a, and returns 7.
  for (std::int64_t i = count - 1; i >= 0; --i) {
    const std::int64_t at = start + i;
    const std::wstring piece = Map(std::wstring_view(s.text.data() + at, 1), mapping);
    if (piece.size() == 1) {
      s.text[static_cast<std::size_t>(at)] = piece[0];
    } else {
      s.Replace(static_cast<int>(at), static_cast<int>(at + 1), piece.c_str(),
                static_cast<int>(piece.size()));
    }
    newCount += static_cast<std::int64_t>(piece.size());
  }
  return newCount;
}

// The length never changes, so runs need no update; ß has no single-character capital and stays.
// The index must lie inside text.
void SetLetterCase(std::wstring& text, std::size_t at, bool upper) {
  const auto c = static_cast<UChar32>(text[at]);
  const UChar32 mapped = upper ? u_toupper(c) : u_tolower(c);
  if (mapped <= 0x10FFFF) text[at] = static_cast<wchar_t>(mapped);
}

bool HasInnerCapital(const std::wstring& text, const WordSpan& word) {
  for (std::int64_t i = word.start + 1; i < word.end; ++i)
    if (u_isupper(static_cast<UChar32>(text[static_cast<std::size_t>(i)]))) return true;
  return false;
}

void HeadlineCase(CStyledString& s, const HeadlineRules& rules) {
  const bool wholeWord = rules.Forcing() == HeadlineRules::Force::kWholeWord;
  std::int64_t position = 0;
  WordSpan word;
  // NextWord reads the text as changed so far, so position must be the current end of the last
  // word, not its original one.
  while (rules.NextWord(s.text, position, word)) {
    const auto first = static_cast<std::size_t>(word.start);
    if (wholeWord) {
      // Lowering can lengthen a word (U+0130 becomes i and a combining dot), so the end is
      // recomputed before the rules see the span.
      word.end = word.start + MapRange(s, word.start, word.end - word.start, Mapping::kLower);
    } else if (!u_isalpha(static_cast<UChar32>(s.text[first])) || HasInnerCapital(s.text, word)) {
      position = word.end;
      continue;
    }
    // In whole-word mode IsMinor receives the lowered word, otherwise the word as it was entered,
    // so a rules class must match the form its mode supplies.
    const bool capital =
        rules.StartsClause(s.text, word) || rules.EndsClause(s.text, word) ||
        !rules.IsMinor(std::wstring_view(s.text.data() + word.start,
                                         static_cast<std::size_t>(word.end - word.start)));
    if (!wholeWord) {
      SetLetterCase(s.text, first, capital);
    } else if (capital) {
      // The first character may become several: ß turns into Ss, MapRange returns 2, and the end
      // moves by one.
      word.end += MapRange(s, word.start, 1, Mapping::kTitle) - 1;
    }
    position = word.end;
  }
}

}  // namespace Ovalith::TextCase
