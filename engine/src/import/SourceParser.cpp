#include "engine/src/import/SourceParser.h"

#include <cwctype>
#include <regex>

namespace OZ::Import {

namespace {

std::wstring trimmed(std::wstring s, const wchar_t* also = L"") {
  auto drop = [&](wchar_t c) { return std::iswspace(c) || std::wcschr(also, c) != nullptr; };
  while (!s.empty() && drop(s.back()))
    s.pop_back();
  std::size_t i = 0;
  while (i < s.size() && drop(s[i]))
    ++i;
  return s.substr(i);
}

}  // namespace

SourceParts SourceParser::parse(std::wstring_view source) {
  SourceParts out;
  std::wstring text(source);
  // A DOI or a date of early release after the citation ("... 2020 May 23. doi: 10.1007/...",
  // "... Epub 2005 Dec 23.") names no page, volume or year of the issue.
  for (const wchar_t* tail : {L"doi:", L"DOI:", L"Epub ahead of print", L"Epub "}) {
    const std::size_t at = text.find(tail);
    if (at != std::wstring::npos) text.erase(at);
  }
  std::size_t journalEnd = text.size();

  static const std::wregex kYear(L"(^|[^0-9])((1[5-9]|20)[0-9]{2})([^0-9]|$)");
  static const std::wregex kVolumeIssue(L"([0-9]+[A-Za-z]?)\\(([^)]+)\\)");
  static const std::wregex kVolumeAfterSemicolon(L";\\s*([0-9]+[A-Za-z]?)");
  static const std::wregex kPagesAfterColon(L":\\s*([A-Za-z]?[0-9]+(\\s*-\\s*[A-Za-z]?[0-9]+)?)");
  static const std::wregex kPagesMarked(L"\\bpp?\\.\\s*([0-9]+(\\s*-\\s*[0-9]+)?)");
  static const std::wregex kVolumeComma(L"\\s([0-9]+),\\s*([0-9]+(\\s*-\\s*[0-9]+)?)");

  std::wsmatch m;
  if (std::regex_search(text, m, kYear)) {
    out.year = m[2];
    journalEnd = std::min<std::size_t>(journalEnd, static_cast<std::size_t>(m.position(2)));
  }
  if (std::regex_search(text, m, kVolumeIssue)) {
    out.volume = m[1];
    out.issue = trimmed(m[2]);
    journalEnd = std::min<std::size_t>(journalEnd, static_cast<std::size_t>(m.position(1)));
  } else if (std::regex_search(text, m, kVolumeAfterSemicolon)) {
    out.volume = m[1];
  }
  if (std::regex_search(text, m, kPagesAfterColon) || std::regex_search(text, m, kPagesMarked)) {
    out.pages = m[1];
  } else if (std::regex_search(text, m, kVolumeComma)) {
    // "Tidewater Genetics 409, 860-921 (2001)"
    if (out.volume.empty()) out.volume = m[1];
    out.pages = m[2];
    journalEnd = std::min<std::size_t>(journalEnd, static_cast<std::size_t>(m.position(0)));
  }
  std::wstring pages;
  for (wchar_t c : out.pages)
    if (!std::iswspace(c)) pages += c;
  out.pages = pages;
  out.journal = trimmed(text.substr(0, journalEnd), L".,;:");
  return out;
}

}  // namespace OZ::Import
