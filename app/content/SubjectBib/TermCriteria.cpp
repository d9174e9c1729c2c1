/*
 * Prepares the terms of a subject bibliography for display and sorting, and supplies the
 * comparisons that order them. Normalize cleans the sort key and the display text, then pads a
 * short numeric key. SetUpAuthor passes both texts through the engine's transform service and
 * keeps them as they came when there is no service or the call fails.
 */
#include "app/content/SubjectBib/TermCriteria.h"

#include <cwctype>

#include "HVServices/IWideString.h"
#include "Ovalith/CBasePtr.h"
#include "app/core/Common/Text/CharacterClasses.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/Services/FailOnError.h"
#include "foundation/Common/CaughtFailure.h"
#include "foundation/Common/TextCase.h"

namespace {

constexpr std::size_t kNumericKeyLength = 20;

bool termIsSpace(wchar_t c) {
  return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r' || c == L'\v' || c == L'\f' ||
         Ovalith::IsWhite(c);
}

bool termIsAsciiAlnum(wchar_t c) {
  return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
}

bool termIsDigit(wchar_t c) {
  return c >= L'0' && c <= L'9';
}

bool termIsControl(wchar_t c) {
  // The test against 0 matters where wchar_t is signed: a negative value would otherwise pass as
  // less than 0x20.
  return (c >= 0 && c < 0x20) || (c >= 0x7F && c < 0xA0);
}

// The engine's text for the field, or nothing: the text stays as it is.
void termTransform(HVServices::IDatabase* library, std::int16_t field, std::wstring& text) {
  Refloom::ISpecialTransformService* transform = GetTransformService();
  if (!transform) return;
  try {
    Ovalith::CBasePtr<HVServices::IWideString> out;
    HVServices::FailOnError(transform->TransformTermText(library, field, text.c_str(), out.Out()));
    if (out && out->c_str()) text = out->c_str();
  } catch (short) {
    // Reported by FailOnError; the text is indexed as it came.
  }
}

}  // namespace

void termCriteria::Normalize(std::wstring& text, bool upperCase) {
  std::wstring out;
  out.reserve(text.size());
  bool kept = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const wchar_t c = text[i];
    // Skipping ends at the first character kept, so later punctuation stays. A leading character
    // beyond ASCII is kept, whatever it is.
    if (!kept) {
      if (c <= 127 && !termIsAsciiAlnum(c)) continue;
      kept = true;
    }
    // A run of white space keeps its last character.
    if (termIsSpace(c) && i + 1 < text.size() && termIsSpace(text[i + 1])) continue;
    out += c;
  }
  if (upperCase)
    for (std::size_t i = 0; i < out.size(); ++i)
      Ovalith::TextCase::SetLetterCase(out, i, true);
  while (!out.empty() && termIsSpace(out.back()))
    out.pop_back();
  text = std::move(out);
}

void termCriteria::Normalize() {
  Normalize(sortKey, true);
  Normalize(displayText, false);
  // Keys compare character by character, so "10" would come before "9"; padded, 9 comes first. A
  // key of 20 characters or more stays as it is, and the test for empty keeps an empty key from
  // passing as all digits.
  if (!sortKey.empty() && sortKey.size() < kNumericKeyLength) {
    bool digits = true;
    for (wchar_t c : sortKey)
      digits = digits && termIsDigit(c);
    if (digits) sortKey.insert(0, kNumericKeyLength - sortKey.size(), L'0');
  }
}

void termCriteria::RemoveInternalLineBreaks(std::wstring& text) {
  std::wstring out;
  out.reserve(text.size());
  for (wchar_t c : text) {
    // Characters are replaced one at a time, so a carriage return with a line feed gives "; ; ".
    if (termIsControl(c))
      out += L"; ";
    else
      out += c;
  }
  text = std::move(out);
}

void termCriteria::SetUpAuthor(HVServices::IDatabase* library) {
  termTransform(library, fieldID, sortKey);
  termTransform(library, fieldID, displayText);
  if (!displayText.empty() && displayText.back() == L',') displayText.pop_back();
}

bool lessTermP(const termCriteria* a, const termCriteria* b) {
  return *a < *b;
}

bool greaterTermP(const termCriteria* a, const termCriteria* b) {
  return *a > *b;
}

// Terms with equal counts are equivalent here, so their relative order is left to the sort.
bool lessRecsP(const termCriteria* a, const termCriteria* b) {
  return a->recordKeys.size() < b->recordKeys.size();
}

bool greaterRecsP(const termCriteria* a, const termCriteria* b) {
  return a->recordKeys.size() > b->recordKeys.size();
}
