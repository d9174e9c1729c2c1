#include "app/core/Common/Text/TextCase.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <stdexcept>
#include <string_view>

#include "app/core/Common/Text/CharacterClasses.h"
#include "app/core/Common/Text/StopWords.h"
#include "app/core/Common/Text/TextOffsets.h"
#include "foundation/Common/CStyledString.h"
#include "pf/TextConversion.h"
#include "pf/Utf16.h"

namespace Ovalith {

namespace {

enum class Mapping { kUpper, kLower, kTitle };

// Full case mapping of a whole piece of text, with its context (final sigma).
std::wstring Map(std::wstring_view text, Mapping mapping) {
  if (text.empty()) return {};
  const std::u16string source = pf::wideToUtf16Replacing(text);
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
      written = u_strToTitle(dest, capacity, src, length, nullptr, "", &status);
      break;
  }
  if (U_FAILURE(status)) throw std::runtime_error("case mapping failed");
  result.resize(static_cast<std::size_t>(written));
  return pf::utf16ToWideReplacing(result);
}

// Applies a mapping to [start, start + count) of a styled string and answers
// the new count. When the length is kept the text changes in place; otherwise
// each character is mapped on its own and replaced through the string's edit,
// so its run takes up the characters it became.
std::int64_t MapRange(CStyledString& s, std::int64_t start, std::int64_t count, Mapping mapping) {
  if (count <= 0) return 0;
  const std::wstring_view range(s.text.data() + start, static_cast<std::size_t>(count));
  const std::wstring whole = Map(range, mapping);
  if (static_cast<std::int64_t>(whole.size()) == count) {
    s.text.replace(static_cast<std::size_t>(start), whole.size(), whole);
    return count;
  }
  std::int64_t newCount = 0;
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

std::int64_t MapPlain(std::wstring& text, std::int64_t start, std::int64_t count, Mapping mapping) {
  if (start < 0 || count < 0 || start + count > static_cast<std::int64_t>(text.size())) {
    throw std::out_of_range("case mapping range");
  }
  const std::wstring mapped =
      Map(std::wstring_view(text.data() + start, static_cast<std::size_t>(count)), mapping);
  text.replace(static_cast<std::size_t>(start), static_cast<std::size_t>(count), mapped);
  return static_cast<std::int64_t>(mapped.size());
}

bool IsSentenceEnd(wchar_t c) {
  return c == L'.' || c == L'?' || c == L'!' || c == L':';
}

bool BeginsSentence(const std::wstring& text, std::int64_t start) {
  std::int64_t i = start - 1;
  while (i >= 0 && (IsWhite(text[i]) || IsOpenQuote(text[i])))
    --i;
  return i < 0 || IsSentenceEnd(text[i]);
}

// Headline style capitalizes a stop word at the end of a sentence too.
bool EndsSentence(const std::wstring& text, std::int64_t end) {
  const auto length = static_cast<std::int64_t>(text.size());
  TextOffsets next;
  if (!NextWordOffset(text.c_str(), length, end, next, true)) return true;  // the last word
  std::int64_t j = end;
  while (j < length && (IsWhite(text[j]) || IsCloseQuote(text[j])))
    ++j;
  return j == length || IsSentenceEnd(text[j]);
}

// Capitalizes the word's first character; answers the word's new end.
std::int64_t CapitalizeFirst(CStyledString& s, std::int64_t start, std::int64_t end) {
  const std::int64_t grown = MapRange(s, start, 1, Mapping::kTitle) - 1;
  return end + grown;
}

std::int64_t ChangeWord(CStyledString& s, TextOffsets word, TextCases mode) {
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
    case kCaseHeadline: {
      end = start + MapRange(s, start, end - start, Mapping::kLower);
      bool capitalize = BeginsSentence(s.text, start);
      if (!capitalize && mode == kCaseHeadline) {
        capitalize = EndsSentence(s.text, end) ||
                     !IsStopWord(s.text.c_str() + start, end - start, gHeadlineStopWordH, false);
      }
      return capitalize ? CapitalizeFirst(s, start, end) : end;
    }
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
  return MapPlain(text, start, count, Mapping::kUpper);
}

std::int64_t MakeLower(std::wstring& text, std::int64_t start, std::int64_t count) {
  return MapPlain(text, start, count, Mapping::kLower);
}

void SetCase(CStyledString& s, TextCases mode) {
  if (mode < kCaseHeadline || mode > kCaseToggle) return;
  std::int64_t position = 0;
  TextOffsets word;
  while (NextWordOffset(s.text.c_str(), static_cast<std::int64_t>(s.text.size()), position, word,
                        true)) {
    std::int64_t after = word.start;
    if (IsStopPhrase(s.text.c_str(), static_cast<std::int64_t>(s.text.size()), after,
                     gChangeCaseStopWordH, true, true)) {
      position = after;
      continue;
    }
    position = ChangeWord(s, word, mode);
  }
}

}  // namespace Ovalith
