/*
 * Offers UTF-8 decoding and appending on top of the shared coding routines, with a validity check
 * that steps through the decoder.
 */
#include "pf/Utf8.h"

#include "platform/core/src/UnicodeCoding.h"

namespace pf {

DecodedCharacter decodeUtf8(std::string_view bytes, std::size_t at) {
  return detail::decodeUtf8At(bytes, at);
}

bool isValidUtf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    // An ASCII byte is a whole character, so it skips the decoder.
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    const DecodedCharacter d = detail::decodeUtf8At(bytes, i);
    if (!d.valid) return false;
    i += d.length;
  }
  return true;
}

void appendUtf8(std::string& out, char32_t c) {
  detail::encodeUtf8(out, c);
}

}  // namespace pf
