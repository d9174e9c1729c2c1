#include "app/core/Common/Search/SearchSpec.h"

#include <unicode/uchar.h>

#include "app/core/Common/Search/CSearchOps.h"
#include "app/core/Common/Search/XmlEscape.h"

namespace Common {

namespace {

// Characters that XML 1.0 cannot carry; they become spaces so the document
// still parses.
bool unrepresentable(wchar_t c) {
  const auto u = static_cast<std::uint32_t>(c);
  return (u < 32 && c != L'\t' && c != L'\n' && c != L'\r') || (u >= 0xD800 && u <= 0xDFFF) ||
         u == 0xFFFE || u == 0xFFFF || u > 0x10FFFF;
}

void appendEncoded(std::wstring& out, const std::wstring& text, bool quote) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const wchar_t c = text[i];
    switch (c) {
      case L']':
        out += L"&amp;#093;";
        break;
      case L'(':
        out += L"&amp;#040;";
        break;
      case L'&':
        // An ampersand that starts "&#" would read back as one of the escapes
        // above, so it gets an escape of its own.
        out += (i + 1 < text.size() && text[i + 1] == L'#') ? L"&amp;#038;" : L"&amp;";
        break;
      case L'\\':
        out += L"\\\\\\\\";
        break;
      case L'<':
        out += L"&lt;";
        break;
      case L')':
        out += L"&#041;";
        break;
      case L'[':
        out += L"&#091;";
        break;
      case L'\r':
        // A raw carriage return would reach the engine as a line feed.
        out += L"&#xD;";
        break;
      case L'\'':
        out += quote ? L"&amp;#039;" : L"'";
        break;
      default:
        out += unrepresentable(c) ? L' ' : c;
    }
  }
}

}  // namespace

SearchSpec::SearchSpec() = default;

SearchSpec::~SearchSpec() = default;

void SearchSpec::clear() {
  terms.clear();
  action = kSearchWholeLibrary;
  bMatchCase = false;
  bMatchWholeWords = false;
  bUseIndexes = false;
  bSearchRemote = false;
  bRecNumOptional = false;
}

bool SearchSpec::_takes_part(const SearchTerm& term) {
  return !term.value.empty() || term.comparison == CSearchOps::kIs;
}

std::wstring SearchSpec::encode(const std::wstring& value) {
  std::wstring out;
  appendEncoded(out, value, false);
  return out;
}

std::wstring SearchSpec::encode_name(const std::wstring& name) {
  std::wstring out;
  appendEncoded(out, name, true);
  return out;
}

std::wstring SearchSpec::decode(const std::wstring& parsed) {
  static const std::pair<std::wstring_view, wchar_t> kEscapes[] = {{L"&#093;", L']'},
                                                                   {L"&#040;", L'('},
                                                                   {L"&#038;", L'&'},
                                                                   {L"&#039;", L'\''},
                                                                   {L"\\\\\\\\", L'\\'}};
  std::wstring out;
  out.reserve(parsed.size());
  const std::wstring_view text(parsed);
  for (std::size_t i = 0; i < text.size();) {
    bool replaced = false;
    for (const auto& [escape, c] : kEscapes) {
      if (text.substr(i, escape.size()) == escape) {
        out += c;
        i += escape.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) out += text[i++];
  }
  return out;
}

void SearchSpec::flatten_query(std::wstring& output) const {
  for (std::size_t i = 0; i < terms.size(); ++i) {
    const SearchTerm& term = terms[i];
    if (!_takes_part(term)) continue;
    if (i > 0 && !output.empty()) {
      output += L' ';
      output += encode_name(term.booleanName);
      output += L' ';
    }
    std::wstring comparison = term.comparisonName;
    for (wchar_t& c : comparison)
      c = static_cast<wchar_t>(u_toupper(static_cast<UChar32>(c)));
    std::wstring text = L"'" + encode_name(term.fieldName) + L"' " + encode_name(comparison) +
                        L" [" + encode(term.value) + L"]";
    if (output.empty())
      output = std::move(text);
    else
      output += L"(" + text + L")";
    output = L"(" + output + L")";
  }
}

bool SearchSpec::build_xml(const std::wstring& flatQuery, std::wstring& output,
                           const std::wstring* extra) const {
  try {
    CSearchOps ops;
    std::wstring root;
    std::wstring flat;
    if (!ops.get_string(CSearchOps::kQueryRoot, root) ||
        !ops.get_string(CSearchOps::kFlatQuery, flat))
      return false;
    auto option = [](const wchar_t* name, bool value) {
      return std::wstring(L"<") + name + L">" + (value ? L"1" : L"0") + L"</" + name + L">";
    };
    std::wstring doc = L"<" + root + L">";
    doc += option(L"MatchCase", bMatchCase);
    doc += option(L"MatchWholeWords", bMatchWholeWords);
    doc += option(L"UseIndexes", bUseIndexes);
    doc += option(L"RecNumOptional", bRecNumOptional);
    doc += L"<" + flat + L">" + flatQuery + L"</" + flat + L">";
    if (extra) doc += *extra;
    doc += L"</" + root + L">";
    output += doc;
    return true;
  } catch (...) {
    return false;
  }
}

bool SearchSpec::make_xml_query(std::wstring& output) const {
  try {
    std::wstring flat;
    flatten_query(flat);
    if (flat.empty()) return false;
    return build_xml(flat, output);
  } catch (...) {
    return false;
  }
}

bool SearchSpec::make_xml_query(std::string& output) const {
  try {
    std::wstring wide;
    if (!make_xml_query(wide)) return false;
    std::string narrow;
    if (!ToUtf8(wide, narrow)) return false;
    output = std::move(narrow);
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace Common
