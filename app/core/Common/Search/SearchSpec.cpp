/*
 * Turns the criteria and options of a search into the query text. flatten_query writes the terms
 * as one parenthesised expression, build_xml wraps it in a document with the options, and
 * make_xml_query runs both, in wide text or UTF-8. Escaping happens while the terms are flattened,
 * so build_xml takes its input as finished markup.
 */
#include "app/core/Common/Search/SearchSpec.h"

#include <unicode/uchar.h>

#include "HVServices/FlatQueryEscape.h"
#include "app/core/Common/Search/CSearchOps.h"
#include "foundation/Common/CaughtFailure.h"
#include "pf/TextConversion.h"
#include "pf/XmlEscaping.h"

namespace Common {

namespace {

// The flat query's own escapes, then the document's XML escaping over them;
// ")" and "[" go as character references, so the text between a value's
// brackets never closes it.
void appendEncoded(std::wstring& out, const std::wstring& text, HVServices::FlatQuery::Part part) {
  const std::wstring flat = HVServices::FlatQuery::escape(text, part);
  std::wstring_view rest = flat;
  for (std::size_t at; (at = rest.find_first_of(L")[")) != std::wstring_view::npos;) {
    // The text is escaped piece by piece because the references hold an ampersand, which a later
    // pass would escape again. For a)b, a is escaped, the reference is added and b follows.
    pf::appendXmlEscaped(out, rest.substr(0, at), pf::XmlApostrophe::kLiteral);
    out += rest[at] == L')' ? L"&#041;" : L"&#091;";
    rest.remove_prefix(at + 1);
  }
  pf::appendXmlEscaped(out, rest, pf::XmlApostrophe::kLiteral);
}

}  // namespace

SearchSpec::SearchSpec() = default;

SearchSpec::~SearchSpec() = default;

void SearchSpec::clear() {
  // These are the values of the member initialisers, so a cleared spec compares equal to a new
  // one; a new option needs its line here as well.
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
  appendEncoded(out, value, HVServices::FlatQuery::Part::kValue);
  return out;
}

std::wstring SearchSpec::encode_name(const std::wstring& name) {
  std::wstring out;
  appendEncoded(out, name, HVServices::FlatQuery::Part::kName);
  return out;
}

std::wstring SearchSpec::decode(const std::wstring& parsed) {
  return HVServices::FlatQuery::unescape(parsed);
}

void SearchSpec::flatten_query(std::wstring& output) const {
  for (std::size_t i = 0; i < terms.size(); ++i) {
    const SearchTerm& term = terms[i];
    if (!_takes_part(term)) continue;
    // A connector belongs to the term on its right and is dropped when no earlier term was
    // written.
    if (i > 0 && !output.empty()) {
      output += L' ';
      output += encode_name(term.booleanName);
      output += L' ';
    }
    std::wstring comparison = term.comparisonName;
    // Upper case comes before the escaping, whose references would otherwise be changed too.
    for (wchar_t& c : comparison)
      c = static_cast<wchar_t>(u_toupper(static_cast<UChar32>(c)));
    std::wstring text = L"'" + encode_name(term.fieldName) + L"' " + encode_name(comparison) +
                        L" [" + encode(term.value) + L"]";
    if (output.empty())
      output = std::move(text);
    else
      output += L"(" + text + L")";
    // Each round wraps all text so far, which fixes the left-to-right order: (t1), then ((t1) OR
    // (t2)). Text already in the output is wrapped as well, so start from an empty string.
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
    // flatQuery and extra go in as they are, so both must already be escaped. Building in a local
    // leaves the output untouched on failure.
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
    Common::LogCaught();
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
    Common::LogCaught();
    return false;
  }
}

bool SearchSpec::make_xml_query(std::string& output) const {
  try {
    // The wide overload appends, so it gets a fresh string; the UTF-8 output is replaced.
    std::wstring wide;
    if (!make_xml_query(wide)) return false;
    std::optional<std::string> narrow = pf::wideToUtf8(wide);
    if (!narrow) return false;
    output = std::move(*narrow);
    return true;
  } catch (...) {
    Common::LogCaught();
    return false;
  }
}

}  // namespace Common
