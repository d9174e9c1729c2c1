/*
 * Turns raw field text into terms, and tests and compares single terms. splittingFor decides where
 * a list divides text, and splitTerms applies that decision, giving trimmed spans that are offsets
 * into the caller's text. One test for white space and one for line breaks underlie the splitting,
 * trimming and validity checks, so a character added to either changes them together. No state is
 * kept between calls.
 */
#include "engine/src/terms/TermText.h"

#include "engine/src/query/TextFold.h"
#include "engine/src/storage/TextCodec.h"

namespace OZ::Terms {

namespace {

bool isTermSpaceChar(wchar_t c) {
  return c == L' ' || c == L'\t' || c == 0xA0 || c == 0x3000 || (c >= 0x2000 && c <= 0x200A);
}

bool isTermLineBreak(wchar_t c) {
  return c == L'\r' || c == L'\n' || c == 0x2028 || c == 0x2029;
}

}  // namespace

std::string foldKey(std::wstring_view text) {
  return Store::TextCodec::toUtf8(Query::TextFold::fold(text, false));
}

bool foldedStartsWith(std::wstring_view text, std::wstring_view prefix) {
  const std::wstring t = Query::TextFold::fold(text, false);
  const std::wstring p = Query::TextFold::fold(prefix, false);
  // compare clips the range when t is the shorter, so too short a text gives false; an empty
  // prefix matches any text.
  return t.compare(0, p.size(), p) == 0;
}

Splitting splittingFor(int kind, bool authorList, std::int32_t delimBits,
                       std::wstring_view customDelimiters) {
  Splitting s;
  s.wholeLines = kind != 0 || authorList;
  if (s.wholeLines) return s;
  // The position here is the bit number: 0x0A has bits 1 and 3 set and gives semicolon and
  // backslash.
  static constexpr wchar_t kByBit[] = {L',', L';', L'/', L'\\', L'-', L'.'};
  for (int bit = 0; bit < 6; ++bit)
    if (delimBits & (1 << bit)) s.delimiters += kByBit[bit];
  for (wchar_t c : customDelimiters)
    if (!isTermSpaceChar(c) && !isTermLineBreak(c) && s.delimiters.find(c) == std::wstring::npos)
      s.delimiters += c;
  return s;
}

std::vector<TermSpan> splitTerms(std::wstring_view text, const Splitting& splitting) {
  std::vector<TermSpan> out;
  std::size_t segment = 0;
  auto close = [&](std::size_t end) {
    std::size_t a = segment;
    std::size_t b = end;
    while (a < b && isTermSpaceChar(text[a]))
      ++a;
    while (b > a && isTermSpaceChar(text[b - 1]))
      --b;
    // Blank segments are dropped, as between \r and \n. With ';' as delimiter, "Smith ; Jones"
    // gives {0, 5, 1} and {8, 5, 0}.
    if (b > a) out.push_back(TermSpan{a, b - a, end - b});
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const wchar_t c = text[i];
    if (isTermLineBreak(c) ||
        (!splitting.wholeLines && splitting.delimiters.find(c) != std::wstring::npos)) {
      close(i);
      segment = i + 1;
    }
  }
  close(text.size());
  return out;
}

bool isValidTerm(std::wstring_view text) {
  // Outer spaces count towards the length, as nothing is trimmed here.
  if (text.empty() || text.size() > kMaxTermLength) return false;
  bool blank = true;
  for (wchar_t c : text) {
    if (isTermLineBreak(c) || c == 0) return false;
    if (!isTermSpaceChar(c)) blank = false;
  }
  return !blank;
}

std::wstring trimmedTerm(std::wstring_view text) {
  std::size_t a = 0;
  std::size_t b = text.size();
  while (a < b && (isTermSpaceChar(text[a]) || isTermLineBreak(text[a])))
    ++a;
  while (b > a && (isTermSpaceChar(text[b - 1]) || isTermLineBreak(text[b - 1])))
    --b;
  return std::wstring(text.substr(a, b - a));
}

bool isNameField(Store::FieldId field) {
  using Store::Fields;
  return field == Fields::kAuthor || field == Fields::kSecondaryAuthor ||
         field == Fields::kTertiaryAuthor || field == Fields::kSubsidiaryAuthor ||
         field == Fields::kTranslatedAuthor;
}

}  // namespace OZ::Terms
