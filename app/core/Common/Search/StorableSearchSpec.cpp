#include "app/core/Common/Search/StorableSearchSpec.h"

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <vector>

#include "app/core/Common/Search/CSearchOps.h"
#include "foundation/Common/CaughtFailure.h"
#include "foundation/XML-Lite/CXMLTree.h"
#include "pf/TextConversion.h"
#include "pf/XmlEscaping.h"

namespace Common {

namespace {

constexpr Ovalith::XML_OPTS kParseOptions = 15;

[[noreturn]] void fail() {
  throw SearchSpecFormatError();
}

// A whole base-10 number that fits the range; empty otherwise.
std::optional<long long> parseNumber(const std::wstring& text, long long low, long long high) {
  if (text.empty()) return std::nullopt;
  errno = 0;
  wchar_t* end = nullptr;
  const long long value = std::wcstoll(text.c_str(), &end, 10);
  if (errno != 0 || end == text.c_str() || *end != L'\0' || value < low || value > high)
    return std::nullopt;
  return value;
}

// The first child element of an element with that name.
std::optional<Ovalith::CElement> firstChild(const Ovalith::CElement& parent, const wchar_t* name) {
  Ovalith::CXMLTree::iterator it;
  it = parent.iter();
  if (!it.reset(Ovalith::iter_children)) return std::nullopt;
  for (it._get_next(1); !(it == Ovalith::CXMLTree::kEnd); it._get_next(1)) {
    if (it->name() == name) return it.element();
  }
  return std::nullopt;
}

// The first element of that name anywhere in the document.
std::optional<Ovalith::CElement> firstAnywhere(Ovalith::CXMLTree& tree, const wchar_t* name) {
  for (auto it = tree.begin(Ovalith::iter_elements); !(it == tree.end()); it._get_next(1)) {
    if (it->name() == name) return it.element();
  }
  return std::nullopt;
}

std::wstring attribute(const Ovalith::CElement& element, const wchar_t* name) {
  std::wstring value;
  element.attributes().get(name, value);
  return value;
}

}  // namespace

StorableSearchSpec::StorableSearchSpec(const SearchSpec& spec) : SearchSpec(spec) {}

StorableSearchSpec::StorableSearchSpec(const std::string& text) {
  try {
    _read(text);
  } catch (const SearchSpecFormatError&) {
    throw;
  } catch (...) {
    throw SearchSpecFormatError();
  }
}

void StorableSearchSpec::_read(const std::string& text) {
  Ovalith::CXMLTree tree(text.data(), text.size(), kParseOptions);
  CSearchOps ops;
  std::wstring root;
  if (!ops.get_string(CSearchOps::kQueryRoot, root)) fail();
  auto top = tree.begin(Ovalith::iter_elements);
  if (top == tree.end() || top->name() != root) fail();

  // Each option must be there; "0" is off and anything else on.
  auto option = [&](const wchar_t* name) {
    auto element = firstAnywhere(tree, name);
    if (!element) fail();
    return element->content() != L"0";
  };
  bMatchCase = option(L"MatchCase");
  bMatchWholeWords = option(L"MatchWholeWords");
  bRecNumOptional = option(L"RecNumOptional");
  bUseIndexes = option(L"UseIndexes");

  if (!tree.set_query(root + L".StructuredQuery.terms.term")) fail();
  Ovalith::CElementCollection found;
  tree.get_collection(found, true);
  // A term with text between its children comes back as several pieces of
  // one element.
  std::vector<Ovalith::CElement> elements;
  for (const Ovalith::CElement& e : found) {
    if (!elements.empty() && elements.back().iter().start == e.iter().start) continue;
    elements.push_back(e);
  }
  if (elements.empty()) fail();

  const auto count = static_cast<long long>(elements.size());
  std::vector<const Ovalith::CElement*> claimed(elements.size(), nullptr);
  for (const Ovalith::CElement& e : elements) {
    std::wstring order;
    if (!e.attributes().get(L"order", order)) continue;
    auto position = parseNumber(order, 1, count);
    if (!position) fail();
    claimed[static_cast<std::size_t>(*position - 1)] = &e;
  }

  std::vector<SearchTerm> read(elements.size());
  for (std::size_t i = 0; i < claimed.size(); ++i) {
    if (!claimed[i]) fail();
    const Ovalith::CElement& e = *claimed[i];
    auto boolean = firstChild(e, L"boolean");
    auto qualifier = firstChild(e, L"qualifier");
    auto field = firstChild(e, L"field");
    auto value = firstChild(e, L"text");
    if (!boolean || !qualifier || !field || !value) fail();
    auto opId = parseNumber(attribute(*boolean, L"opID"), INT32_MIN, INT32_MAX);
    auto qualifierId = parseNumber(attribute(*qualifier, L"qualifierID"), INT32_MIN, INT32_MAX);
    // Written unsigned; negative ids are accepted as written by older forms.
    auto fieldId = parseNumber(attribute(*field, L"HVSfldID"), INT32_MIN, UINT32_MAX);
    if (!opId || !qualifierId || !fieldId) fail();
    SearchTerm& term = read[i];
    term.booleanOp = static_cast<std::int32_t>(*opId);
    term.booleanName = boolean->content();
    term.comparison = static_cast<std::int32_t>(*qualifierId);
    term.comparisonName = qualifier->content();
    term.fieldID = static_cast<std::int32_t>(static_cast<std::uint32_t>(*fieldId));
    term.fieldName = field->content();
    term.value = decode(value->content());
  }
  terms = std::move(read);
  action = kSearchWholeLibrary;
}

bool StorableSearchSpec::_build_structured(std::wstring& structured) const {
  try {
    std::wstring out = L"<StructuredQuery><terms>";
    int order = 0;
    for (const SearchTerm& term : terms) {
      if (!_takes_part(term)) continue;
      ++order;
      out += L"<term order=\"" + std::to_wstring(order) + L"\">";
      out += L"<boolean opID=\"" + std::to_wstring(term.booleanOp) + L"\">";
      pf::appendXmlEscaped(out, term.booleanName);
      out += L"</boolean><qualifier qualifierID=\"" + std::to_wstring(term.comparison) + L"\">";
      pf::appendXmlEscaped(out, term.comparisonName);
      out += L"</qualifier><field HVSfldID=\"" +
             std::to_wstring(static_cast<std::uint32_t>(term.fieldID)) + L"\">";
      pf::appendXmlEscaped(out, term.fieldName);
      out += L"</field><text>" + encode(term.value) + L"</text></term>";
    }
    if (order == 0) {
      structured.clear();
      return false;
    }
    out += L"</terms></StructuredQuery>";
    structured = std::move(out);
    return true;
  } catch (...) {
    Common::LogCaught();
    structured.clear();
    return false;
  }
}

bool StorableSearchSpec::make_storable_xml(std::wstring& output) const {
  try {
    std::wstring flat;
    flatten_query(flat);
    if (flat.empty()) return false;
    std::wstring structured;
    if (!_build_structured(structured)) return false;
    return build_xml(flat, output, &structured);
  } catch (...) {
    Common::LogCaught();
    return false;
  }
}

bool StorableSearchSpec::make_storable_xml(std::string& output) const {
  try {
    std::wstring wide;
    if (!make_storable_xml(wide)) return false;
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
