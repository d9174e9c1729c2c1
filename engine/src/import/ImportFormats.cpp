/*
 * Guesses the format of an import text from the marks at the start of its first lines, and maps a
 * format to the name of its shipped filter. The scan returns at the first decisive mark, so the
 * order of the tests matters.
 */
#include "engine/src/import/ImportFormats.h"

#include <cwctype>

#include "Refloom/ImportTypes.h"

namespace OZ::Import {

namespace T = Refloom::ImportType;

namespace {

bool startsWith(std::wstring_view s, std::wstring_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

// Accepts "@article{key," and "  @string (", but not "user@host", where the first visible
// character is not the at sign, nor "@{", which has no entry name.
bool isBibEntry(std::wstring_view line) {
  std::size_t i = 0;
  while (i < line.size() && std::iswspace(line[i]))
    ++i;
  if (i >= line.size() || line[i] != L'@') return false;
  ++i;
  const std::size_t start = i;
  while (i < line.size() && std::iswalpha(line[i]))
    ++i;
  while (i < line.size() && line[i] == L' ')
    ++i;
  return i > start && i < line.size() && (line[i] == L'{' || line[i] == L'(');
}

}  // namespace

std::int32_t ImportFormats::sniff(std::wstring_view text) {
  std::size_t pos = 0;
  int lines = 0;
  bool citationStart = false;
  // The limit counts nonblank lines. A CR LF pair yields an extra empty line, which is skipped
  // before counting.
  while (pos < text.size() && lines < 60) {
    std::size_t end = text.find_first_of(L"\r\n", pos);
    if (end == std::wstring_view::npos) end = text.size();
    std::wstring_view line = text.substr(pos, end - pos);
    pos = end + 1;
    // With a byte order mark left in front, none of the prefix tests below would match the first
    // line.
    if (!line.empty() && line.front() == 0xFEFF) line.remove_prefix(1);
    if (line.find_first_not_of(L" \t") == std::wstring_view::npos) continue;
    ++lines;
    if (lines == 1 && (startsWith(line, L"<?xml") || startsWith(line, L"<xml") ||
                       startsWith(line, L"<records") || startsWith(line, L"<record>")))
      return T::kRecordXmlFile;
    if (startsWith(line, L"TY  -")) return T::kRIS;
    if (startsWith(line, L"PMID-")) return T::kMedline;
    // These prefixes are weak evidence, so the scan goes on until an ER line confirms them or
    // another format's mark wins.
    if (startsWith(line, L"FN ") || startsWith(line, L"PT ")) citationStart = true;
    if (citationStart && (line == L"ER" || startsWith(line, L"ER "))) return T::kCitationIndex;
    if (isBibEntry(line)) return T::kBibTeX;
    if (line.size() >= 3 && line[0] == L'%' && std::iswalpha(line[1]) && line[2] == L' ')
      return T::kRefer;
  }
  // A long first record may have its ER line beyond the 60 lines, so the opening tag alone decides
  // here.
  return citationStart ? T::kCitationIndex : 0;
}

const wchar_t* ImportFormats::shippedFilter(std::int32_t type) {
  switch (type) {
    case T::kRIS:
      return L"RIS";
    case T::kMedline:
      return L"PubMed (NLM)";
    case T::kCitationIndex:
      return L"Citation Index";
    case T::kRefer:
      return L"Refer";
    default:
      return nullptr;
  }
}

bool ImportFormats::isTagged(std::int32_t type) {
  // kFilter has no shipped filter name, so it must be named apart to count as tagged.
  return shippedFilter(type) != nullptr || type == T::kFilter;
}

}  // namespace OZ::Import
