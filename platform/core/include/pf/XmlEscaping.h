#pragma once

#include <string>
#include <string_view>

namespace pf {

// The characters an XML 1.0 document may hold, raw or as references.
constexpr bool isXmlChar(char32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
         (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// Whether an apostrophe is written as "&apos;" or left as it is (values only ever quoted
// with '"' may leave it).
enum class XmlApostrophe { kEntity, kLiteral };

// The entity of a markup character (" & ' < >); null for any other character.
const char* xmlMarkupEntity(char32_t c, XmlApostrophe apostrophe = XmlApostrophe::kEntity);

// Escapes text for XML content or a quoted attribute value: tab, line feed and carriage
// return as character references (so attribute values keep them), the markup characters
// as entities, and what XML 1.0 cannot carry (the other controls, unpaired surrogates,
// U+FFFE, U+FFFF) as a space. In UTF-8, each byte that is not part of a character becomes
// U+FFFD, so the output is always well-formed.
void appendXmlEscaped(std::string& out, std::string_view utf8,
                      XmlApostrophe apostrophe = XmlApostrophe::kEntity);
void appendXmlEscaped(std::wstring& out, std::wstring_view text,
                      XmlApostrophe apostrophe = XmlApostrophe::kEntity);
std::string xmlEscaped(std::string_view utf8, XmlApostrophe apostrophe = XmlApostrophe::kEntity);
std::wstring xmlEscaped(std::wstring_view text, XmlApostrophe apostrophe = XmlApostrophe::kEntity);

}  // namespace pf
