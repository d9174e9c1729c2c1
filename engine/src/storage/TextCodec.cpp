#include "engine/src/storage/TextCodec.h"

#include <cstdint>

#include "pf/Utf8.h"

namespace OZ::Store {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Bytes 0x80-0x9F of Windows-1252; 0 marks the five undefined positions,
// which are kept as the C1 control of the same number.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Decodes one UTF-8 sequence at s[i]; advances i. Returns kReplacement for a
// malformed sequence (consuming one byte), an overlong form or a surrogate.
char32_t decodeOne(std::string_view s, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int extra;
  char32_t cp;
  char32_t min;
  if ((b0 & 0xE0) == 0xC0) {
    extra = 1;
    cp = b0 & 0x1F;
    min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    extra = 2;
    cp = b0 & 0x0F;
    min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    extra = 3;
    cp = b0 & 0x07;
    min = 0x10000;
  } else {
    ++i;
    return kReplacement;
  }
  for (int k = 1; k <= extra; ++k) {
    if (i + k >= s.size()) {
      ++i;
      return kReplacement;
    }
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) {
      ++i;
      return kReplacement;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return kReplacement;
  }
  i += extra + 1;
  return cp;
}

}  // namespace

std::wstring TextCodec::toWide(std::string_view utf8) {
  std::wstring out;
  toWide(utf8, out);
  return out;
}

void TextCodec::toWide(std::string_view utf8, std::wstring& out) {
  out.clear();
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    // Runs of ASCII are by far the common case.
    const auto b = static_cast<unsigned char>(utf8[i]);
    if (b < 0x80) {
      out.push_back(static_cast<wchar_t>(b));
      ++i;
      continue;
    }
    out.push_back(static_cast<wchar_t>(decodeOne(utf8, i)));
  }
}

void TextCodec::appendUtf8(std::string& out, std::wstring_view wide) {
  for (wchar_t c : wide) {
    const auto cp = static_cast<char32_t>(static_cast<std::uint32_t>(c));
    if (cp < 0x80)
      out.push_back(static_cast<char>(cp));
    else
      pf::appendUtf8(out, cp);
  }
}

std::string TextCodec::toUtf8(std::wstring_view wide) {
  std::string out;
  out.reserve(wide.size());
  appendUtf8(out, wide);
  return out;
}

bool TextCodec::isValidUtf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    const std::size_t start = i;
    const char32_t cp = decodeOne(bytes, i);
    // A literal U+FFFD in the input is valid; a replacement for a bad
    // sequence consumed only one byte.
    if (cp == kReplacement && i - start != 3) return false;
  }
  return true;
}

std::string TextCodec::cp1252ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 4);
  for (char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    if (b < 0x80) {
      out.push_back(ch);
    } else if (b < 0xA0) {
      const char16_t mapped = kCp1252High[b - 0x80];
      pf::appendUtf8(out, mapped ? mapped : b);
    } else {
      pf::appendUtf8(out, b);
    }
  }
  return out;
}

std::string TextCodec::toUtf8FromCaller(std::string_view bytes) {
  if (isValidUtf8(bytes)) return std::string(bytes);
  return cp1252ToUtf8(bytes);
}

std::filesystem::path TextCodec::pathFromCaller(std::string_view bytes) {
  return std::filesystem::path(toUtf8FromCaller(bytes));
}

}  // namespace OZ::Store
