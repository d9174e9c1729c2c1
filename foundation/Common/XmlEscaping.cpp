/*
 * Walks text one code unit at a time, appending either a replacement or the unit itself. The
 * narrow and wide overloads share one template, so both escape alike. The returning forms reserve
 * the input length, which is a minimum, since replacements only lengthen the text.
 */
#include "foundation/Common/XmlEscaping.h"

#include <cstring>
#include <type_traits>

namespace Common {

namespace {

const char* entityFor(char32_t c, XmlApostrophe apostrophe) {
  switch (c) {
    case U'\t':
      return "&#x9;";
    case U'\n':
      return "&#xA;";
    case U'\r':
      return "&#xD;";
    case U'"':
      return "&quot;";
    case U'&':
      return "&amp;";
    case U'\'':
      return apostrophe == XmlApostrophe::kEntity ? "&apos;" : nullptr;
    case U'<':
      return "&lt;";
    case U'>':
      return "&gt;";
    default:
      return nullptr;
  }
}

template <typename Char>
void appendEscaped(std::basic_string<Char>& out, std::basic_string_view<Char> text,
                   XmlApostrophe apostrophe) {
  for (Char c : text) {
    // Without the unsigned cast, a UTF-8 byte such as 0xC3 would be -61 where char is signed, fall
    // below 0x20 and become a space; as 195 it passes unchanged.
    const auto unit = static_cast<std::make_unsigned_t<Char>>(c);
    if (const char* entity = entityFor(unit, apostrophe))
      out.append(entity, entity + std::strlen(entity));
    else
      out += unit < 0x20 ? Char(' ') : c;
  }
}

}  // namespace

void AppendXmlEscaped(std::string& out, std::string_view utf8, XmlApostrophe apostrophe) {
  appendEscaped(out, utf8, apostrophe);
}

void AppendXmlEscaped(std::wstring& out, std::wstring_view text, XmlApostrophe apostrophe) {
  appendEscaped(out, text, apostrophe);
}

std::string XmlEscaped(std::string_view utf8, XmlApostrophe apostrophe) {
  std::string out;
  out.reserve(utf8.size());
  appendEscaped(out, utf8, apostrophe);
  return out;
}

std::wstring XmlEscaped(std::wstring_view text, XmlApostrophe apostrophe) {
  std::wstring out;
  out.reserve(text.size());
  appendEscaped(out, text, apostrophe);
  return out;
}

}  // namespace Common
