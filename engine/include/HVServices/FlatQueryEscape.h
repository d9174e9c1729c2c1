#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace HVServices::FlatQuery {

// The escapes inside the flat query of an "OZQuery" document,
// ('Field' COMPARISON [value]) joined by connectors, as its reader sees the
// text once the XML parser has read it. Each stands for a character that would
// end a name or a value, open a term, or start an escape of its own. The writer
// puts the document's XML escaping over them.
struct Escape {
  std::wstring_view text;
  wchar_t c;
};
inline constexpr Escape kEscapes[] = {{L"&#093;", L']'},
                                      {L"&#040;", L'('},
                                      {L"&#038;", L'&'},
                                      {L"&#039;", L'\''},
                                      {L"\\\\\\\\", L'\\'}};

// A value leaves its apostrophes as they are (it ends at "]"); a name (field,
// comparison, connector) escapes them, as one would end the field name.
enum class Part { kValue, kName };

// The escaped text: every "]", "(" and backslash, every "&" that precedes "#"
// (any other reads back as itself), and in a name every apostrophe.
inline std::wstring escape(std::wstring_view text, Part part = Part::kValue) {
  std::wstring out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const wchar_t c = text[i];
    const bool plain = (c == L'\'' && part == Part::kValue) ||
                       (c == L'&' && (i + 1 == text.size() || text[i + 1] != L'#'));
    std::wstring_view escaped;
    if (!plain) {
      for (const Escape& e : kEscapes)
        if (e.c == c) escaped = e.text;
    }
    if (escaped.empty())
      out += c;
    else
      out += escaped;
  }
  return out;
}

// Undoes escape. Anything that is not a whole escape (one cut short, an unknown
// character reference, fewer than four backslashes) stays as it is.
inline std::wstring unescape(std::wstring_view text) {
  std::wstring out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    bool replaced = false;
    if (text[i] == L'&' || text[i] == L'\\') {
      for (const Escape& e : kEscapes) {
        if (text.substr(i, e.text.size()) == e.text) {
          out += e.c;
          i += e.text.size();
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) out += text[i++];
  }
  return out;
}

}  // namespace HVServices::FlatQuery
