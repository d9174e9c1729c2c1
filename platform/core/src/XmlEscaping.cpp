/*
 * Escapes UTF-8 or wide text for XML. Both appending overloads ask escapeFor about each character
 * and copy it unchanged when the answer is null; the xmlEscaped overloads collect the result in a
 * new string.
 */
#include "pf/XmlEscaping.h"

#include <cstdint>
#include <cstring>

#include "platform/core/src/UnicodeCoding.h"

namespace pf {

namespace {

// The escaped form of one character, or null when it is written as it is.
const char* escapeFor(char32_t c, XmlApostrophe apostrophe) {
  switch (c) {
    // Written as references because an XML parser turns literal tabs and line breaks in attribute
    // values into spaces.
    case U'\t':
      return "&#x9;";
    case U'\n':
      return "&#xA;";
    case U'\r':
      return "&#xD;";
    default:
      if (const char* entity = xmlMarkupEntity(c, apostrophe)) return entity;
      // XML 1.0 forbids these characters even as references, so a space takes their place.
      return isXmlChar(c) ? nullptr : " ";
  }
}

template <typename Char>
void appendAscii(std::basic_string<Char>& out, const char* text) {
  // The iterator form of append converts each char to Char, so one ASCII table serves both string
  // types.
  out.append(text, text + std::strlen(text));
}

}  // namespace

const char* xmlMarkupEntity(char32_t c, XmlApostrophe apostrophe) {
  switch (c) {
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

void appendXmlEscaped(std::string& out, std::string_view utf8, XmlApostrophe apostrophe) {
  for (std::size_t i = 0; i < utf8.size();) {
    const DecodedCharacter d = detail::decodeUtf8At(utf8, i);
    if (!d.valid)
      detail::encodeUtf8(out, kReplacementCharacter);
    else if (const char* escaped = escapeFor(d.c, apostrophe))
      appendAscii(out, escaped);
    else
      out.append(utf8.substr(i, d.length));
    // Also steps past invalid input, which was written as a replacement character, so the loop
    // needs a nonzero length from the decoder.
    i += d.length;
  }
}

void appendXmlEscaped(std::wstring& out, std::wstring_view text, XmlApostrophe apostrophe) {
  for (wchar_t c : text) {
    if (const char* escaped = escapeFor(detail::wideValue(c), apostrophe))
      appendAscii(out, escaped);
    else
      out += c;
  }
}

std::string xmlEscaped(std::string_view utf8, XmlApostrophe apostrophe) {
  std::string out;
  out.reserve(utf8.size());
  appendXmlEscaped(out, utf8, apostrophe);
  return out;
}

std::wstring xmlEscaped(std::wstring_view text, XmlApostrophe apostrophe) {
  std::wstring out;
  out.reserve(text.size());
  appendXmlEscaped(out, text, apostrophe);
  return out;
}

}  // namespace pf
