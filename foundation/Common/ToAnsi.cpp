#include "foundation/Common/ToAnsi.h"

#include <array>

#include "pf/TextConversion.h"

namespace Common {

namespace {

char Cp1252ByteOf(wchar_t c) {
  const auto code = static_cast<unsigned long>(c);
  if (code < 0x80 || (code >= 0xA0 && code <= 0xFF)) return static_cast<char>(code);
  // The 32 bytes from 0x80 hold the code page's own characters (the euro sign, quotes...).
  static const std::array<char32_t, 32> kHigh = [] {
    std::array<char32_t, 32> table{};
    for (int b = 0; b < 32; ++b)
      table[std::size_t(b)] = pf::cp1252Character(static_cast<unsigned char>(0x80 + b));
    return table;
  }();
  for (int b = 0; b < 32; ++b)
    if (kHigh[std::size_t(b)] == static_cast<char32_t>(code)) return static_cast<char>(0x80 + b);
  return '?';
}

}  // namespace

ToAnsi::ToAnsi(std::wstring_view text) {
  m_narrow.reserve(text.size());
  for (wchar_t c : text)
    m_narrow += Cp1252ByteOf(c);
}

}  // namespace Common
