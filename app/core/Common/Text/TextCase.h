#pragma once

#include <cstdint>
#include <string>

class CStyledString;

namespace Ovalith {

// The modes of SetCase.
enum TextCases : std::int32_t {
  kCaseNone = -1,
  kCaseUnchanged = 0,
  kCaseHeadline = 1,  // sentence style, and every word capitalized but headline stop
                      // words inside a sentence
  kCaseSentence = 2,  // lower case, the first word of each sentence capitalized
  kCaseUpper = 3,
  kCaseLower = 4,
  kCaseAllCaps = 5,    // as kCaseUpper
  kCaseEveryWord = 6,  // each word lower case with its first character capitalized
  kCaseToggle = 7,     // upper case becomes lower, everything else upper
};

// Full, locale-independent case mapping of count characters from start, in
// place. The mapping may change the length (a sharp s becomes two capitals);
// the new length of the range is returned.
std::int64_t MakeUpper(std::wstring& text, std::int64_t start, std::int64_t count);
std::int64_t MakeLower(std::wstring& text, std::int64_t start, std::int64_t count);

// Changes the case of the text word by word by the mode's rules, skipping the
// phrases of gChangeCaseStopWordH. Headline style is Ovalith::TextCase::HeadlineCase, the
// rule the formatter's title style follows too, with this editor's sentences and stop words. The
// style runs follow the text: a character that maps to several keeps its run, which grows
// accordingly.
void SetCase(CStyledString& text, TextCases mode);

}  // namespace Ovalith
