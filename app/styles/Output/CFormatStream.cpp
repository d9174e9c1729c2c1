/*
 * Implements the style and layout values and the path text takes to a writer. The WriteMain
 * overloads all lead to ProcessText, which cuts the text and calls DoWriteMain, where a derived
 * stream produces its format from the current style. CFileBasedStream adds the destination, either
 * a file it owns or a stream lent by the caller.
 */
#include "app/styles/Output/CFormatStream.h"

#include <algorithm>
#include <cwchar>
#include <cwctype>
#include <stdexcept>

#include "pf/TextConversion.h"

CTextStyle::CTextStyle(std::wstring_view name, int faceFlags, int points, int characterSet)
    : face(faceFlags), size(points), charset(characterSet) {
  SetName(name);
}

void CTextStyle::SetName(std::wstring_view name) {
  const std::size_t length = std::min(name.size(), kNameCapacity - 1);
  std::copy_n(name.data(), length, fontName);
  // Zeros fill the rest, so a name cut to 63 characters is still terminated and nothing of a
  // longer earlier name remains.
  std::fill(fontName + length, fontName + kNameCapacity, L'\0');
}

bool CTextStyle::operator==(const CTextStyle& other) const {
  return Name() == other.Name() && face == other.face && size == other.size &&
         charset == other.charset;
}

void CTabArray::AddTabStop(const CTabSpec& tab) {
  if (count < kCapacity) tabs[count++] = tab;
}

bool CParagraphLayout::operator==(const CParagraphLayout& other) const {
  if (leftIndent != other.leftIndent || rightIndent != other.rightIndent ||
      firstIndent != other.firstIndent || alignment != other.alignment ||
      lineSpacing != other.lineSpacing || spaceAfter != other.spaceAfter ||
      tabs.count != other.tabs.count)
    return false;
  // The counts are equal by now, and stops beyond them are leftovers that do not matter.
  for (int i = 0; i < tabs.count && i < CTabArray::kCapacity; ++i)
    if (tabs.tabs[i].position != other.tabs.tabs[i].position ||
        tabs.tabs[i].alignment != other.tabs.tabs[i].alignment)
      return false;
  return true;
}

void CFormatStream::WriteMain(wchar_t character) {
  ProcessText(&character, 1);
}

void CFormatStream::WriteMain(const wchar_t* text) {
  if (text) ProcessText(text, std::wcslen(text));
}

void CFormatStream::WriteMain(const wchar_t* text, std::size_t length) {
  if (text) ProcessText(text, length);
}

void CFormatStream::ProcessText(const wchar_t* text, std::size_t length) {
  if (m_style.face & CTextStyle::kSmallCaps) {
    // The writer is to see plain capitals, so the flag is cleared. Neither face nor size is
    // restored afterwards, so the style must be set again before the next write.
    m_style.face &= ~CTextStyle::kSmallCaps;
    const int full = m_style.size;
    // Integer division rounds down: 12 gives 9 and 11 gives 8.
    const int reduced = (3 * full) / 4;
    for (std::size_t i = 0; i < length; ++i) {
      const auto upper = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(text[i])));
      // Characters that are their own capital, digits included, keep the full size: "a1" at 12
      // becomes "A" at 9 and "1" at 12.
      m_style.size = upper == text[i] ? full : reduced;
      DoWriteMain(&upper, 1);
    }
    return;
  }
  std::size_t start = 0;
  for (std::size_t i = 0; i < length; ++i) {
    const wchar_t c = text[i];
    if (c == L'\t' || c == L'\n' || c == L'\f' || c == L'\r') {
      DoWriteMain(text + start, i + 1 - start);
      start = i + 1;
    }
  }
  // The tail has no separator: "ab\tc" goes out as "ab\t", then "c".
  if (start < length) DoWriteMain(text + start, length - start);
}

CFileBasedStream::~CFileBasedStream() = default;

void CFileBasedStream::AssignFile(const std::wstring& path) {
  const std::string utf8 = pf::wideToUtf8Replacing(path);
  auto file = std::make_unique<std::ofstream>(utf8, std::ios::binary | std::ios::trunc);
  // Thrown before any member changes, so a failed open leaves the earlier destination in use.
  if (!*file) throw std::runtime_error("Failed to open file: \"" + utf8 + "\".");
  m_file = std::move(file);
  m_ownsFile = true;
  m_out = m_file.get();
}

void CFileBasedStream::AssignFile(std::ostream& out) {
  m_file.reset();
  m_ownsFile = false;
  m_out = &out;
}

void CFileBasedStream::CloseOwnedFile() {
  if (!m_ownsFile || !m_file || !m_file->is_open()) return;
  m_file->close();
  // Closing flushes the buffer, so a full disk may show up only here.
  if (m_file->fail()) m_failed = true;
}
