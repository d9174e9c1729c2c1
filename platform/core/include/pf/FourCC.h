#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pf {

// A four-character code (file type, descriptor type, event class or id, keyword, signature) as
// the 32-bit number whose most significant byte is the first character.
using FourCC = std::uint32_t;

constexpr FourCC fourcc(const char (&s)[5]) {
  return (FourCC(static_cast<unsigned char>(s[0])) << 24) |
         (FourCC(static_cast<unsigned char>(s[1])) << 16) |
         (FourCC(static_cast<unsigned char>(s[2])) << 8) | FourCC(static_cast<unsigned char>(s[3]));
}

// The code of a four-byte text at run time; a text of another length gives 0.
FourCC fourccFromText(std::string_view text);
// The four characters of a code (bytes as they are, so a code may hold spaces or NULs).
std::string fourccText(FourCC code);
// For logs and messages: the four characters when printable, else "0x" and eight hex digits.
std::string fourccDisplay(FourCC code);

}  // namespace pf
