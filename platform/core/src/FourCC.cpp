#include "pf/FourCC.h"

#include <cstdio>

namespace pf {

FourCC fourccFromText(std::string_view text) {
  if (text.size() != 4) return 0;
  FourCC c = 0;
  for (char ch : text)
    c = (c << 8) | static_cast<unsigned char>(ch);
  return c;
}

std::string fourccText(FourCC code) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i)
    s[i] = static_cast<char>((code >> (24 - 8 * i)) & 0xFF);
  return s;
}

std::string fourccDisplay(FourCC code) {
  std::string s = fourccText(code);
  for (unsigned char ch : s)
    if (ch < 0x20 || ch > 0x7E) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(code));
      return buf;
    }
  return s;
}

}  // namespace pf
