/*
 * Reduces free field text to a list of bare DOIs and answers whether a given DOI is among them.
 * Parse cleans a copy of the text and calls ExtractNext until the text runs out; each call resumes
 * at the shared position, strips the labels from a line and hands back one DOI, which Parse lowers
 * and appends to m_dois. IsMatch compares against that list, so its answers rest on the last
 * Parse.
 */
#include "app/library/CDoiFieldHelper.h"

namespace {

// The prefix must be in lower case, since only the text is lowered. A text shorter than the prefix
// gives a shorter piece and compares unequal.
bool DoiBeginsWith(const std::wstring& text, const std::wstring& prefix) {
  std::wstring lowered = text.substr(0, prefix.size());
  CDoiFieldHelper::ToLower(lowered);
  return lowered == prefix;
}

bool DoiEndsWith(const std::wstring& text, const std::wstring& suffix) {
  // Without this test the unsigned subtraction below would wrap for a short text and substr would
  // throw.
  if (text.size() < suffix.size()) return false;
  std::wstring lowered = text.substr(text.size() - suffix.size());
  CDoiFieldHelper::ToLower(lowered);
  return lowered == suffix;
}

}  // namespace

CDoiFieldHelper::CDoiFieldHelper(const wchar_t* text) {
  Parse(text, LeadingLabels(), TrailingLabels());
}

CDoiFieldHelper::~CDoiFieldHelper() = default;

const std::vector<std::wstring>& CDoiFieldHelper::LeadingLabels() {
  // The resolver's addresses in every form in use: https and http, with and
  // without "dx.", and the bare host.
  static const std::vector<std::wstring> labels = {
      L"doi",
      L":",
      L"https://doi.org/",
      L"http://doi.org/",
      L"https://dx.doi.org/",
      L"http://dx.doi.org/",
      L"doi.org/",
  };
  return labels;
}

const std::vector<std::wstring>& CDoiFieldHelper::TrailingLabels() {
  static const std::vector<std::wstring> labels = {L"[doi]", L"[pii]"};
  return labels;
}

void CDoiFieldHelper::TrimWhiteSpace(std::wstring& text) {
  const auto blank = [](wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'; };
  std::size_t begin = 0;
  while (begin < text.size() && blank(text[begin]))
    ++begin;
  std::size_t end = text.size();
  while (end > begin && blank(text[end - 1]))
    --end;
  text = text.substr(begin, end - begin);
}

void CDoiFieldHelper::NormalizeDigits(std::wstring& text) {
  for (wchar_t& c : text)
    if (c >= 0xFF10 && c <= 0xFF19) c = static_cast<wchar_t>(L'0' + (c - 0xFF10));
}

void CDoiFieldHelper::ToLower(std::wstring& text) {
  for (wchar_t& c : text)
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
}

void CDoiFieldHelper::Parse(const wchar_t* text, const std::vector<std::wstring>& leading,
                            const std::vector<std::wstring>& trailing) {
  m_dois.clear();
  if (!text) return;
  std::wstring copy = text;
  TrimWhiteSpace(copy);
  // Must come before the extraction, which looks for an ASCII "10.": U+FF11 U+FF10 is found only
  // once it has become "10".
  NormalizeDigits(copy);
  std::size_t position = 0;
  std::wstring doi;
  while (ExtractNext(copy, position, leading, trailing, doi)) {
    if (doi.empty()) continue;
    ToLower(doi);
    m_dois.push_back(doi);
  }
}

bool CDoiFieldHelper::ExtractNext(const std::wstring& text, std::size_t& position,
                                  const std::vector<std::wstring>& leading,
                                  const std::vector<std::wstring>& trailing, std::wstring& doi) {
  for (;;) {
    while (position < text.size() && (text[position] == L'\r' || text[position] == L'\n'))
      ++position;
    if (position >= text.size()) return false;
    std::size_t end = text.find_first_of(L"\r\n", position);
    if (end == std::wstring::npos) end = text.size();
    std::wstring line = text.substr(position, end - position);
    // Moved on before the line is judged, so that a `continue` below goes to the next line and not
    // round the same one.
    position = end;
    // Lines that cannot be DOIs are passed over; the lines after them are read.
    if (line.size() < 3 || line.find(L"10.") == std::wstring::npos || line.front() == L'/')
      continue;
    TrimWhiteSpace(line);
    for (const std::wstring& label : leading) {
      if (!DoiBeginsWith(line, label)) continue;
      line.erase(0, label.size());
      TrimWhiteSpace(line);
      if (!line.empty() && line.front() == L':') {
        line.erase(0, 1);
        TrimWhiteSpace(line);
      }
    }
    TrimWhiteSpace(line);
    for (const std::wstring& label : trailing) {
      if (!DoiEndsWith(line, label)) continue;
      line.erase(line.size() - label.size());
      TrimWhiteSpace(line);
    }
    const std::size_t prefix = line.find(L"10.");
    const std::size_t slash = prefix == std::wstring::npos ? prefix : line.find(L'/', prefix);
    // The line must now start with "10." and have something after the slash: "10.1000/x" passes,
    // "10.1000/" and "see 10.1000/x" do not.
    if (prefix == 0 && slash != std::wstring::npos && slash + 1 < line.size()) {
      doi = line;
      return true;
    }
  }
}

// Only letter case is evened out; a label or a surrounding blank in the text prevents a match.
bool CDoiFieldHelper::IsMatch(const std::wstring& text) const {
  std::wstring lowered = text;
  ToLower(lowered);
  for (const std::wstring& doi : m_dois)
    if (doi == lowered) return true;
  return false;
}
