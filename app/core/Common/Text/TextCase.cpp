#include "app/core/Common/Text/TextCase.h"

#include <unicode/uchar.h>

#include <string_view>

#include "app/core/Common/Text/CharacterClasses.h"
#include "app/core/Common/Text/StopWords.h"
#include "app/core/Common/Text/TextOffsets.h"
#include "foundation/Common/CStyledString.h"
#include "foundation/Common/TextCase.h"

namespace Ovalith {

namespace {

using TextCase::Mapping;
using TextCase::MapRange;
using TextCase::WordSpan;

bool IsSentenceEnd(wchar_t c) {
  return c == L'.' || c == L'?' || c == L'!' || c == L':';
}

// The words of the text that a case change reaches: letters, digits and contractions,
// passing over the phrases of gChangeCaseStopWordH, whose case never changes.
bool NextChangeableWord(const std::wstring& text, std::int64_t position, WordSpan& word) {
  const auto length = static_cast<std::int64_t>(text.size());
  TextOffsets found;
  while (NextWordOffset(text.c_str(), length, position, found, true)) {
    std::int64_t after = found.start;
    if (!IsStopPhrase(text.c_str(), length, after, gChangeCaseStopWordH, true, true)) {
      word = {found.start, found.end};
      return true;
    }
    position = after;
  }
  return false;
}

bool BeginsSentence(const std::wstring& text, std::int64_t start) {
  std::int64_t i = start - 1;
  while (i >= 0 && (IsWhite(text[i]) || IsOpenQuote(text[i])))
    --i;
  return i < 0 || IsSentenceEnd(text[i]);
}

// The editor's headline style: sentences end at ".?!:", the small words are the user's
// gHeadlineStopWordH, and every word's case is set.
class EditingHeadline final : public TextCase::HeadlineRules {
 public:
  bool NextWord(const std::wstring& text, std::int64_t position, WordSpan& word) const override {
    return NextChangeableWord(text, position, word);
  }
  bool StartsClause(const std::wstring& text, const WordSpan& word) const override {
    return BeginsSentence(text, word.start);
  }
  // A stop word at the end of a sentence is capitalized too.
  bool EndsClause(const std::wstring& text, const WordSpan& word) const override {
    const auto length = static_cast<std::int64_t>(text.size());
    TextOffsets next;
    if (!NextWordOffset(text.c_str(), length, word.end, next, true)) return true;  // the last word
    std::int64_t j = word.end;
    while (j < length && (IsWhite(text[j]) || IsCloseQuote(text[j])))
      ++j;
    return j == length || IsSentenceEnd(text[j]);
  }
  bool IsMinor(std::wstring_view word) const override {
    return IsStopWord(word.data(), static_cast<std::int64_t>(word.size()), gHeadlineStopWordH,
                      false);
  }
  Force Forcing() const override { return Force::kWholeWord; }
};

// Capitalizes the word's first character; answers the word's new end.
std::int64_t CapitalizeFirst(CStyledString& s, std::int64_t start, std::int64_t end) {
  const std::int64_t grown = MapRange(s, start, 1, Mapping::kTitle) - 1;
  return end + grown;
}

// Every mode but headline style, which HeadlineCase walks itself.
std::int64_t ChangeWord(CStyledString& s, WordSpan word, TextCases mode) {
  std::int64_t start = word.start;
  std::int64_t end = word.end;
  switch (mode) {
    case kCaseUpper:
    case kCaseAllCaps:
      return start + MapRange(s, start, end - start, Mapping::kUpper);
    case kCaseLower:
      return start + MapRange(s, start, end - start, Mapping::kLower);
    case kCaseEveryWord:
      end = start + MapRange(s, start, end - start, Mapping::kLower);
      return CapitalizeFirst(s, start, end);
    case kCaseSentence:
      end = start + MapRange(s, start, end - start, Mapping::kLower);
      return BeginsSentence(s.text, start) ? CapitalizeFirst(s, start, end) : end;
    case kCaseToggle: {
      // Backwards, so that a character that grows leaves the ones before in place.
      std::int64_t grown = 0;
      for (std::int64_t i = end - 1; i >= start; --i) {
        const auto c = static_cast<UChar32>(s.text[static_cast<std::size_t>(i)]);
        const bool upper = c >= 0 && c <= 0x10FFFF && u_isupper(c);
        grown += MapRange(s, i, 1, upper ? Mapping::kLower : Mapping::kUpper) - 1;
      }
      return end + grown;
    }
    default:
      return end;
  }
}

}  // namespace

std::int64_t MakeUpper(std::wstring& text, std::int64_t start, std::int64_t count) {
  return TextCase::MapText(text, start, count, Mapping::kUpper);
}

std::int64_t MakeLower(std::wstring& text, std::int64_t start, std::int64_t count) {
  return TextCase::MapText(text, start, count, Mapping::kLower);
}

void SetCase(CStyledString& s, TextCases mode) {
  if (mode < kCaseHeadline || mode > kCaseToggle) return;
  if (mode == kCaseHeadline) return TextCase::HeadlineCase(s, EditingHeadline());
  std::int64_t position = 0;
  WordSpan word;
  while (NextChangeableWord(s.text, position, word))
    position = ChangeWord(s, word, mode);
}

}  // namespace Ovalith
