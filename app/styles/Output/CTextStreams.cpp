#include "app/styles/Output/CTextStreams.h"

#include <array>

#include "pf/TextConversion.h"

namespace {

// The byte of code page 1252 for a character, or '?' when it has none.
char Cp1252ByteOf(wchar_t c) {
  const auto code = static_cast<unsigned long>(c);
  if (code < 0x80 || (code >= 0xA0 && code <= 0xFF)) return static_cast<char>(code);
  static const std::array<char32_t, 32> kHigh = [] {
    std::array<char32_t, 32> table{};
    for (int b = 0; b < 32; ++b)
      table[b] = pf::cp1252Character(static_cast<unsigned char>(0x80 + b));
    return table;
  }();
  for (int b = 0; b < 32; ++b)
    if (kHigh[b] == static_cast<char32_t>(code)) return static_cast<char>(0x80 + b);
  return '?';
}

void AppendUtf16Unit(std::string& out, unsigned long unit) {
  out += static_cast<char>(unit & 0xFF);
  out += static_cast<char>((unit >> 8) & 0xFF);
}

}  // namespace

void CLineTextStream::DoWriteMain(const wchar_t* text, std::size_t length) {
  if (length == 0) return;
  const wchar_t last = text[length - 1];
  if (last != L'\r' && last != L'\n') {
    PutText(std::wstring_view(text, length));
    return;
  }
  PutText(std::wstring_view(text, length - 1));
  PutText(L"\r\n");
  if (last == L'\r' && m_paragraph.spaceAfter >= 1 && m_paragraph.spaceAfter <= 3)
    for (int i = 0; i < m_paragraph.spaceAfter; ++i)
      PutText(L"\r\n");
}

void CTextStream::PutText(std::wstring_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (wchar_t c : text)
    bytes += Cp1252ByteOf(c);
  Put(bytes);
}

void CUTF8Stream::PutText(std::wstring_view text) {
  std::string bytes;
  pf::appendUtf8Replacing(bytes, text);
  Put(bytes);
}

void CUTF8TagStream::OpenMain() {
  Put("\xEF\xBB\xBF");
}

void CUTF16Stream::OpenMain() {
  Put("\xFF\xFE");
}

void CUTF16Stream::PutText(std::wstring_view text) {
  std::string bytes;
  bytes.reserve(2 * text.size());
  for (wchar_t c : text) {
    auto code = static_cast<unsigned long>(c);
    if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) code = 0xFFFD;
    if (code > 0xFFFF) {
      AppendUtf16Unit(bytes, 0xD800 + ((code - 0x10000) >> 10));
      AppendUtf16Unit(bytes, 0xDC00 + ((code - 0x10000) & 0x3FF));
    } else {
      AppendUtf16Unit(bytes, code);
    }
  }
  Put(bytes);
}
