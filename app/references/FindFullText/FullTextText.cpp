/*
 * Converts whole strings between UTF-8 and wide text through the shared checked converter, and
 * writes text into XML with four markup characters turned into entities.
 */
#include "app/references/FindFullText/FullTextText.h"

#include "foundation/CPHelpers2.0/CStringZadedozod.h"

namespace fulltext {

std::wstring FromUtf8(std::string_view bytes) {
  std::wstring out;
  // Whatever the converter left in the output on failure is dropped, so a caller gets the whole
  // text or nothing.
  if (Ovalith::CP::CStringZadedozod::checked_to_wide(bytes, Ovalith::CP::enc_utf8, 0, out) !=
      Ovalith::CP::conversion_status::ok)
    out.clear();
  return out;
}

std::string ToUtf8(std::wstring_view text) {
  std::string out;
  if (Ovalith::CP::CStringZadedozod::checked_to_narrow(text, Ovalith::CP::enc_utf8, 0, out) !=
      Ovalith::CP::conversion_status::ok)
    out.clear();
  return out;
}

// One pass over the input, so the ampersand of an entity just written is not escaped again.
// Apostrophes pass unchanged.
void AppendXmlEscaped(std::string& out, std::string_view text) {
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
}

}  // namespace fulltext
