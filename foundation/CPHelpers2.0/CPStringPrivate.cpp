/*
 * Converts text between wide characters and bytes in a chosen encoding. The two _native_translate
 * overloads pick the route: UTF-8 goes straight through the strict wrappers, and other encodings
 * go through a pf::String, which is itself filled and read as UTF-8. Encoding to bytes runs in a
 * fixed order: find the platform encoding, size a buffer for it, then fill that buffer. Failure
 * shows as empty output, so empty input also makes these functions answer false.
 */
#include "foundation/CPHelpers2.0/CPStringPrivate.h"

#include <algorithm>
#include <cstring>

#include "foundation/CPHelpers2.0/CPStringUtils.h"

namespace Ovalith::CP::Private {

namespace {

// Conversions end at the first zero byte or character.
std::string_view untilZero(const std::string& s) {
  // The view borrows the bytes of s, so s must outlive it.
  return std::string_view(s.data(), std::min(s.size(), std::strlen(s.c_str())));
}

}  // namespace

size_t _calc_utf8_length(const std::wstring& wide) {
  size_t n = 0;
  for (wchar_t w : wide) {
    const auto c = static_cast<uint32_t>(w);
    // Thresholds follow the UTF-8 length steps: U+0041 counts 1, U+20AC counts 3 and U+1F600
    // counts 4. Where wchar_t is signed, the cast turns a negative value into a large one that
    // counts 6.
    n += c <= 0x7F        ? 1
         : c <= 0x7FF     ? 2
         : c <= 0xFFFF    ? 3
         : c <= 0x1FFFFF  ? 4
         : c <= 0x3FFFFFF ? 5
                          : 6;
  }
  return n;
}

void _utf8_to_wstring(const unsigned char* bytes, size_t count, std::wstring& out) {
  out.clear();
  if (!bytes || count == 0) return;
  // The wrapper reads up to a terminator, which the input need not have.
  const std::string input(reinterpret_cast<const char*>(bytes), count);
  // Each decoded character uses at least one byte, so count characters are enough. The spare room
  // lets the wrapper reach the end of the input before the buffer is full.
  std::wstring buffer(count + 16, L'\0');
  const char* p = input.c_str();
  const int n = utf8_to_wchar_wrapper(buffer.data(), &p, buffer.size());
  // Covers both -1 for an invalid sequence and 0 for a leading zero byte; out is already empty by
  // then.
  if (n <= 0) return;
  buffer.resize(static_cast<size_t>(n));
  out = std::move(buffer);
}

size_t _wstring_to_utf8(const std::wstring& wide, unsigned char* buffer, size_t capacity) {
  if (!buffer || capacity == 0) return 0;
  const wchar_t* p = wide.c_str();
  // No terminator is written, so callers must use the returned count. A character that does not
  // fit whole ends the output before it.
  const int n = wchar_to_utf8_wrapper(reinterpret_cast<char*>(buffer), &p, capacity);
  return n < 0 ? 0 : static_cast<size_t>(n);
}

pf::String::Encoding _get_mac_encoding(encoding enc, uint32_t codePage) {
  switch (enc) {
    case enc_ansi:
      return pf::String::Encoding::windowsLatin1();
    case enc_utf8:
      return pf::String::Encoding::utf8();
    case enc_mac_roman:
      return pf::String::Encoding::macRoman();
    case enc_mac_symbol:
      return pf::String::Encoding::macSymbol();
    case enc_code_page:
      // The one case that reads codePage; the others ignore it.
      return pf::String::Encoding::windowsCodePage(codePage);
    default:
      // Callers test isValid() to detect an encoding with no platform form.
      return pf::String::Encoding();
  }
}

bool _other_to_wstring(const std::string& narrow, std::wstring& out,
                       const pf::String::Encoding& platformEncoding) {
  out.clear();
  auto s = pf::String::fromBytes(narrow, platformEncoding);
  if (!s) return false;
  _cfstring_to_wstring(*s, out);
  return !out.empty();
}

std::unique_ptr<unsigned char[]> _create_buffer(const std::wstring& wide,
                                                const pf::String::Encoding& platformEncoding,
                                                size_t& size) {
  using K = pf::String::Encoding::Kind;
  size_t perCharacter;
  switch (platformEncoding.kind()) {
    case K::UTF8:
      // Exact for UTF-8, so this branch needs no per-character worst case.
      size = _calc_utf8_length(wide) + 16;
      return std::make_unique<unsigned char[]>(size);
    case K::WindowsLatin1:
      perCharacter = 1;
      break;
    default:
      // A character above U+FFFF is two units on the platform side.
      perCharacter = 2 * std::max<size_t>(1, platformEncoding.maxBytesPerUnit());
      break;
  }
  // A worst case, not the real length: 5 characters at 3 bytes per unit give 5 * 6 + 16 = 46
  // bytes. The 16 also keeps the size above zero for empty text.
  size = wide.size() * perCharacter + 16;
  return std::make_unique<unsigned char[]>(size);
}

size_t _wstring_to_other(const std::wstring& wide, unsigned char* buffer, size_t capacity,
                         uint8_t lossByte, const pf::String::Encoding& platformEncoding) {
  if (!buffer || capacity == 0) return 0;
  auto s = _wstring_to_cfstring(wide);
  if (!s) return 0;
  const pf::String::EncodedBytes r = s->bytes(platformEncoding, static_cast<char>(lossByte));
  // Clamping to capacity keeps the copy inside the buffer. Unlike checked_to_narrow, this does not
  // look at r.complete, so a partly encoded text is returned as it is.
  const size_t n = std::min(r.bytes.size(), capacity);
  std::memcpy(buffer, r.bytes.data(), n);  // NOLINT(bugprone-not-null-terminated-result): bytes
  return n;
}

bool _native_translate(encoding enc, const std::string& narrow, std::wstring& wide,
                       uint32_t codePage) {
  wide.clear();
  const std::string_view text = untilZero(narrow);
  if (enc == enc_utf8) {
    _utf8_to_wstring(reinterpret_cast<const unsigned char*>(text.data()), text.size(), wide);
    return !wide.empty();
  }
  const pf::String::Encoding platform = _get_mac_encoding(enc, codePage);
  if (!platform.isValid()) return false;
  return _other_to_wstring(std::string(text), wide, platform);
}

bool _native_translate(encoding enc, uint8_t lossByte, const std::wstring& wide,
                       std::string& narrow, uint32_t codePage) {
  narrow.clear();
  const pf::String::Encoding platform = _get_mac_encoding(enc, codePage);
  // Must come before _create_buffer, which sizes the buffer from the encoding's properties.
  if (!platform.isValid()) return false;
  size_t size = 0;
  std::unique_ptr<unsigned char[]> buffer = _create_buffer(wide, platform, size);
  // The UTF-8 route has no use for lossByte: one character that UTF-8 cannot carry makes the count
  // 0, and so the whole result empty.
  const size_t n = enc == enc_utf8
                       ? _wstring_to_utf8(wide, buffer.get(), size)
                       : _wstring_to_other(wide, buffer.get(), size, lossByte, platform);
  narrow.assign(reinterpret_cast<const char*>(buffer.get()), n);
  return !narrow.empty();
}

void _cfstring_to_wstring(const pf::String& platform, std::wstring& out) {
  out.clear();
  const std::optional<std::string> bytes = platform.utf8();
  if (!bytes) return;
  _utf8_to_wstring(reinterpret_cast<const unsigned char*>(bytes->data()), bytes->size(), out);
}

std::optional<pf::String> _wstring_to_cfstring(const std::wstring& wide) {
  if (wide.empty()) return pf::String();
  const size_t capacity = _calc_utf8_length(wide);
  // The capacity covers the exact length, so the wrapper reaches the terminator instead of
  // stopping for lack of room.
  auto buffer = std::make_unique<unsigned char[]>(capacity + 1);
  const size_t n = _wstring_to_utf8(wide, buffer.get(), capacity + 1);
  return pf::String::fromUtf8(std::string_view(reinterpret_cast<const char*>(buffer.get()), n));
}

}  // namespace Ovalith::CP::Private
