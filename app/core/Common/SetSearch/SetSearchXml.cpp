/*
 * Escapes text for XML one byte at a time, leaving multi-byte UTF-8 sequences unchanged.
 */
#include "Common/SetSearch/SetSearchXml.h"

namespace Common {

void AppendEscapedUtf8(std::string& out, std::string_view utf8) {
  for (char c : utf8) {
    switch (c) {
      case '\t':
        out += "&#x9;";
        break;
      case '\n':
        out += "&#xA;";
        break;
      case '\r':
        out += "&#xD;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '\'':
        out += "&apos;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        // XML 1.0 forbids the remaining control characters. Without the unsigned cast, bytes from
        // 0x80 up could be negative and turn into spaces.
        out += (static_cast<unsigned char>(c) < 32) ? ' ' : c;
    }
  }
}

}  // namespace Common
