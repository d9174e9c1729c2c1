/*
 * Writes text without formatting. DoWriteMain settles the line ends, and each class's PutText
 * encodes the pieces and passes the bytes to Put.
 */
#include "app/styles/Output/CTextStreams.h"

#include "foundation/Common/ToAnsi.h"
#include "pf/TextConversion.h"

namespace {

void AppendUtf16Unit(std::string& out, unsigned long unit) {
  out += static_cast<char>(unit & 0xFF);
  out += static_cast<char>((unit >> 8) & 0xFF);
}

}  // namespace

void CLineTextStream::DoWriteMain(const wchar_t* text, std::size_t length) {
  if (length == 0) return;
  // Only the last character is tested, so a break has to end its piece to become CR LF. "Title\r"
  // with spaceAfter 2 gives "Title" and three CR LF; after "\n" no empty lines are added.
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
  Put(Common::ToAnsi(text).narrow());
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
    // Surrogate values and numbers beyond U+10FFFF are no characters and become U+FFFD.
    if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) code = 0xFFFD;
    if (code > 0xFFFF) {
      // U+1F600 leaves 0xF600, which gives the units D83D and DE00, written as 3D D8 00 DE.
      AppendUtf16Unit(bytes, 0xD800 + ((code - 0x10000) >> 10));
      AppendUtf16Unit(bytes, 0xDC00 + ((code - 0x10000) & 0x3FF));
    } else {
      AppendUtf16Unit(bytes, code);
    }
  }
  Put(bytes);
}
