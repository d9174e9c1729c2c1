#include "pf/Utf16.h"

#include <cstdint>

namespace pf {

namespace {

// Kept local so the loop below inlines it (the exported function may be interposed).
inline void append(std::u16string& out, char32_t c) {
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
  if (c < 0x10000) {
    out.push_back(static_cast<char16_t>(c));
  } else {
    c -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
  }
}

}  // namespace

void appendUtf16(std::u16string& out, char32_t c) {
  append(out, c);
}

void appendUtf16(std::u16string& out, std::wstring_view text) {
  out.reserve(out.size() + text.size());
  for (wchar_t c : text)
    append(out, static_cast<char32_t>(static_cast<std::uint32_t>(c)));
}

}  // namespace pf
