/*
 * Converts bytes to padded Base64 text and back. The encoder writes no line breaks, while the
 * decoder skips white space and also takes text without padding; any other irregular input gives
 * no result rather than a partial one.
 */
#include "pf/Base64.h"

#include <cstdint>

namespace pf {

namespace {

const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int base64DigitValue(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

bool isBase64Space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

}  // namespace

std::string base64Encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  auto byteAt = [&](std::size_t i) -> std::uint32_t {
    // Without the unsigned step, a byte from 0x80 up would be sign-extended and spoil its
    // neighbours in n.
    return static_cast<unsigned char>(bytes[i]);
  };
  std::size_t i = 0;
  // Adding to i avoids size() - 2, which would wrap around for inputs under two bytes.
  for (; i + 2 < bytes.size(); i += 3) {
    const std::uint32_t n = (byteAt(i) << 16) | (byteAt(i + 1) << 8) | byteAt(i + 2);
    out += kDigits[n >> 18];
    out += kDigits[(n >> 12) & 63];
    out += kDigits[(n >> 6) & 63];
    out += kDigits[n & 63];
  }
  // One or two bytes remain. "M" (77) gives digits 19 and 16, so "TQ==".
  if (i < bytes.size()) {
    std::uint32_t n = byteAt(i) << 16;
    if (i + 1 < bytes.size()) n |= byteAt(i + 1) << 8;
    out += kDigits[n >> 18];
    out += kDigits[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? kDigits[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::optional<std::string> base64Decode(std::string_view text) {
  std::string out;
  out.reserve(text.size() / 4 * 3);
  std::uint32_t acc = 0;
  int bits = 0;
  std::size_t digits = 0, pad = 0;
  for (const char c : text) {
    if (isBase64Space(c)) continue;
    if (c == '=') {
      ++pad;
      continue;
    }
    const int v = base64DigitValue(c);
    if (v < 0 || pad) return std::nullopt;
    ++digits;
    // Over four digits, bits reaches 6, 12, 10 and 8, giving a byte at each of the last three.
    // Older bits shift out of acc harmlessly.
    acc = (acc << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((acc >> bits) & 0xFF));
    }
  }
  // One leftover digit holds only six bits, too few for a byte. Padding may be absent but must
  // complete a group: "TQ" and "TQ==" decode, "TQ=" does not.
  if (digits % 4 == 1 || pad > 2 || (pad && (digits + pad) % 4 != 0)) return std::nullopt;
  return out;
}

}  // namespace pf
