#include "engine/src/format/PageRange.h"

#include <algorithm>

#include <cwctype>

namespace OZ::Format {

namespace {

constexpr wchar_t kEnDash = 0x2013;

bool IsDash(wchar_t c) {
  return c == L'-' || c == kEnDash || c == 0x2014 || c == 0x2012;
}

struct Range {
  std::wstring prefix;  // letters before the digits, the same on both sides
  std::wstring first;
  std::wstring last;
};

bool AllDigits(const std::wstring& s) {
  if (s.empty()) return false;
  for (wchar_t c : s)
    if (c < L'0' || c > L'9') return false;
  return true;
}

// The page's number is its last run of digits; what stands before it ("S", "379.e" of an
// article's e-pages) is its prefix.
bool SplitPrefix(const std::wstring& s, std::wstring& prefix, std::wstring& digits) {
  std::size_t i = s.size();
  while (i > 0 && s[i - 1] >= L'0' && s[i - 1] <= L'9')
    --i;
  prefix = s.substr(0, i);
  digits = s.substr(i);
  return AllDigits(digits);
}

bool ParseRange(const std::wstring& text, Range& out) {
  std::size_t dash = std::wstring::npos;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (IsDash(text[i])) {
      if (dash != std::wstring::npos) return false;
      dash = i;
    }
  }
  if (dash == std::wstring::npos) return false;
  auto trim = [](std::wstring s) {
    while (!s.empty() && std::iswspace(s.front()))
      s.erase(s.begin());
    while (!s.empty() && std::iswspace(s.back()))
      s.pop_back();
    return s;
  };
  std::wstring a = trim(text.substr(0, dash));
  std::wstring b = trim(text.substr(dash + 1));
  std::wstring pa, da, pb, db;
  if (!SplitPrefix(a, pa, da) || !SplitPrefix(b, pb, db)) return false;
  if (!pb.empty() && pb != pa) return false;
  out = {pa, da, db};
  return true;
}

std::wstring FormatOneRange(const std::wstring& pages, int format) {
  Range r;
  if (!ParseRange(pages, r)) return pages;
  std::wstring last = r.last;
  // A second number written short ("321-8") means the full one first.
  if (last.size() < r.first.size()) last = r.first.substr(0, r.first.size() - last.size()) + last;
  const std::wstring first = r.prefix + r.first;
  const std::wstring dash(1, kEnDash);
  switch (format) {
    case 1:
      return first + dash + r.prefix + last;
    case 2:
    case 4: {
      // An article's e-pages ("379.e9-379.e13") name their article once.
      const bool article = std::any_of(r.prefix.begin(), r.prefix.end(),
                                       [](wchar_t c) { return c >= L'0' && c <= L'9'; });
      const std::wstring lastPrefix = article ? L"" : r.prefix;
      if (last.size() != r.first.size()) return first + dash + lastPrefix + last;
      std::size_t common = 0;
      while (common < last.size() && last[common] == r.first[common])
        ++common;
      std::size_t keep = last.size() - common;
      if (format == 4) {
        // Chicago: in full below 100 and from a multiple of 100, the changed part alone
        // from 101 to 109 of a hundred, at least two digits otherwise.
        const long start = std::wcstol(r.first.c_str(), nullptr, 10);
        if (start < 100 || start % 100 == 0) return first + dash + lastPrefix + last;
        if (start % 100 >= 10 && keep < 2) keep = std::min<std::size_t>(2, last.size());
        // Three digits changed or more (1396-1401, 1496-1504): in full.
        if (keep >= 3) return first + dash + lastPrefix + last;
      }
      if (keep == 0) return first;
      return first + dash + last.substr(last.size() - keep);
    }
    case 3:
      return first;
    case 5:
      return first + dash + r.prefix + r.last;
    default:
      return pages;
  }
}

}  // namespace

// A list of ranges ("431-456, 791-823") is each range formatted.
std::wstring FormatPages(const std::wstring& pages, int format) {
  if (format == 0) return pages;
  if (pages.find(L',') == std::wstring::npos) return FormatOneRange(pages, format);
  std::wstring out;
  std::size_t start = 0;
  while (start <= pages.size()) {
    std::size_t comma = pages.find(L',', start);
    if (comma == std::wstring::npos) comma = pages.size();
    std::wstring piece = pages.substr(start, comma - start);
    std::size_t lead = 0;
    while (lead < piece.size() && std::iswspace(piece[lead]))
      ++lead;
    out += piece.substr(0, lead) + FormatOneRange(piece.substr(lead), format);
    if (comma < pages.size()) out += L',';
    start = comma + 1;
  }
  return out;
}

bool PagesArePlural(std::wstring_view pages) {
  for (wchar_t c : pages)
    if (IsDash(c) || c == L',' || c == L'&') return true;
  return false;
}

}  // namespace OZ::Format
