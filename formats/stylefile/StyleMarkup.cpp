#include "formats/stylefile/StyleMarkup.h"

#include <cstdint>
#include <string>

namespace Ovalith::StyleMarkup {

namespace {

struct FaceMark {
  const wchar_t* name;
  std::uint16_t bit;
};

constexpr FaceMark kMarks[] = {
    {L"b", kStyleBold},       {L"i", kStyleItalic},        {L"u", kStyleUnderline},
    {L"sc", kStyleSmallCaps}, {L"sup", kStyleSuperscript}, {L"sub", kStyleSubscript},
};

}  // namespace

CStyledString Parse(std::wstring_view markup) {
  CStyledString out;
  std::uint16_t face = 0;
  CStyleRunElement run;
  run.length = 1;
  std::size_t i = 0;
  while (i < markup.size()) {
    const wchar_t c = markup[i];
    if (c == L'{') {
      if (i + 1 < markup.size() && markup[i + 1] == L'{') {
        run.face = face;
        out.AddStyledText(L"{", 1, run);
        i += 2;
        continue;
      }
      const std::size_t close = markup.find(L'}', i);
      if (close != std::wstring_view::npos) {
        std::wstring_view tag = markup.substr(i + 1, close - i - 1);
        const bool off = !tag.empty() && tag.front() == L'/';
        if (off) tag.remove_prefix(1);
        bool known = false;
        for (const FaceMark& m : kMarks) {
          if (tag == m.name) {
            face = off ? static_cast<std::uint16_t>(face & ~m.bit)
                       : static_cast<std::uint16_t>(face | m.bit);
            known = true;
          }
        }
        if (known) {
          i = close + 1;
          continue;
        }
      }
    }
    run.face = face;
    out.AddStyledText(&markup[i], 1, run);
    ++i;
  }
  return out;
}

std::wstring Format(const CStyledString& text) {
  std::wstring out;
  int start = 0;
  for (int r = 0; r < text.runs.GetSize(); ++r) {
    const CStyleRunElement& run = text.runs[r];
    const bool fontMark = !run.FontName().empty() || run.size != 0 || run.charSet != 0;
    if (fontMark) {
      out += L"{font=" + std::wstring(run.FontName()) + L" size=" + std::to_wstring(run.size);
      if (run.charSet) out += L" charset=" + std::to_wstring(run.charSet);
      out += L"}";
    }
    for (const FaceMark& m : kMarks)
      if (run.face & m.bit) out += L"{" + std::wstring(m.name) + L"}";
    for (int k = start; k < start + run.length && k < text.GetLength(); ++k) {
      const wchar_t c = text.text[static_cast<std::size_t>(k)];
      if (c == L'{') out += L'{';
      out += c;
    }
    for (const FaceMark& m : kMarks)
      if (run.face & m.bit) out += L"{/" + std::wstring(m.name) + L"}";
    if (fontMark) out += L"{/font}";
    start += run.length;
  }
  if (text.runs.IsEmpty()) out += text.text;
  return out;
}

}  // namespace Ovalith::StyleMarkup
