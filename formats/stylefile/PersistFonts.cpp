/*
 * Converts font names and styled text to and from the forms a style stores. Both font lookups walk
 * one table from the top, and its end entry turns an unmatched name or number into number 1 and
 * the empty name. CToPStr and PToCStr form a pair for text, but only the characters survive the
 * round trip, because PToCStr leaves the runs behind.
 */
#include "formats/stylefile/PersistFonts.h"

#include <algorithm>
#include <cwctype>

namespace Ovalith {

const PersistFont fonts[8] = {
    {21, L"Arial", 0},        {22, L"Courier New", 0},
    {11123, L"MS Serif", 0},  {11124, L"MS Sans Serif", 0},
    {23, L"Symbol", 2},       {20, L"Times New Roman", 0},
    {11125, L"Wingdings", 2}, {1, L"", 0},
};

namespace {

bool EqualNoCase(const std::wstring& a, const wchar_t* b) {
  const std::wstring other(b);
  if (a.size() != other.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::towlower(static_cast<wint_t>(a[i])) != std::towlower(static_cast<wint_t>(other[i])))
      return false;
  return true;
}

}  // namespace

std::int32_t GetPersistFontNum(const std::wstring& name) {
  for (const PersistFont& f : fonts)
    if (EqualNoCase(name, f.name)) return f.number;
  return 1;
}

void GetPersistFontInfo(std::int32_t number, std::wstring& name, std::uint8_t& charset) {
  for (const PersistFont& f : fonts) {
    // The end entry matches whatever number was asked for, so both outputs are set on each call.
    // It must stay last, since no entry after it could be reached.
    if (f.number == number || f.number == 1) {
      name = f.name;
      charset = f.charset;
      return;
    }
  }
}

std::wstring TruncatePersistFontName(const std::wstring& name) {
  if (name == L"Plain Font") return {};
  return name.size() > 63 ? name.substr(0, 63) : name;
}

CStyledString CToPStr(const CStyledString& text) {
  CStyledString stored;
  const wchar_t length = static_cast<wchar_t>(text.GetLength());
  stored.text.assign(1, length);
  stored.text += text.text;
  CStyleRunElement lead;
  lead.length = 1;
  // The length character needs a run of its own; without it the text's runs would start one
  // character too early.
  stored.runs.Add(lead);
  for (int i = 0; i < text.runs.GetSize(); ++i)
    stored.runs.Add(text.runs[i]);
  stored.ValidateStyleRuns();
  return stored;
}

CStyledString PToCStr(const CStyledString& stored) {
  if (stored.IsEmpty()) return {};
  // A stored length of 9 in front of 4 characters gives n = 4.
  const auto declared = static_cast<std::uint32_t>(stored.text[0]);
  const std::size_t available = stored.text.size() - 1;
  const std::size_t n = std::min<std::size_t>(declared, available);
  return CStyledString(stored.text.substr(1, n).c_str(), static_cast<int>(n));
}

}  // namespace Ovalith
