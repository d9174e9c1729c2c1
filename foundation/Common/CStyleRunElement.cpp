#include "foundation/Common/CStyleRunElement.h"

#include <algorithm>

std::wstring_view CStyleRunElement::FontName() const {
  std::size_t n = 0;
  while (n < kFontNameCapacity && fontName[n] != L'\0')
    ++n;
  return {fontName, n};
}

void CStyleRunElement::SetFontName(std::wstring_view name) {
  std::size_t n = std::min(name.size(), kFontNameCapacity - 1);
  const std::size_t nul = name.substr(0, n).find(L'\0');
  if (nul != std::wstring_view::npos) n = nul;
  std::fill(std::begin(fontName), std::end(fontName), L'\0');
  std::copy_n(name.data(), n, fontName);
}

bool CStyleRunElement::SameStyle(const CStyleRunElement& other) const {
  return face == other.face && size == other.size && charSet == other.charSet &&
         FontName() == other.FontName();
}

bool CStyleRunElement::IsPlain() const {
  return face == 0 && size == 0 && charSet == 0 && fontName[0] == L'\0';
}

bool operator==(const CStyleRunElement& a, const CStyleRunElement& b) {
  return a.length == b.length && a.SameStyle(b);
}
