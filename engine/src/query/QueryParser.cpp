/*
 * Turns a query document into a tree of criteria, or answers with the reason it cannot. The XML is
 * read first for the options and the flat query; a recursive descent parser then goes through the
 * flat text from left to right and builds the tree. Criteria are numbered as they are met, and the
 * structured copy's field ids are attached by that number, so the flat text has to be parsed
 * before the copy is read. The caller's query changes only once the whole parse has succeeded.
 */
#include "engine/src/query/QueryParser.h"

#include <cwctype>
#include <map>
#include <optional>
#include <vector>

#include "HVServices/FlatQueryEscape.h"
#include "engine/src/storage/TextCodec.h"
#include "foundation/XML-Lite/CXMLTree.h"

namespace OZ::Query {

namespace {

using HVServices::kErrMemory;
using HVServices::FlatQuery::unescape;
using Store::Status;

// Counts nested parentheses only, since just these make the parser call itself: 200 levels pass
// and the 201st is refused.
constexpr int kMaxDepth = 200;

Status bad(const std::string& why) {
  return Status::error(kErrMemory, "The search cannot be read: " + why + ".");
}

// Brings connectors and comparisons to the one form they are matched in: " is  less than " gives
// "IS LESS THAN". Only a to z are changed; other letters stay as they are.
std::wstring upperWords(std::wstring_view text) {
  std::wstring out;
  bool space = false;
  for (wchar_t c : text) {
    if (std::iswspace(static_cast<wint_t>(c))) {
      // A space is only noted here and written before the next character, so leading and trailing
      // ones vanish and a run becomes one.
      space = !out.empty();
      continue;
    }
    if (space) out += L' ';
    space = false;
    out += (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - 32) : c;
  }
  return out;
}

// expr reads a chain of operands and connectors, primary a single operand: a criterion or a chain
// in parentheses. They share pos_, which on success stands just past what was read. The text is
// viewed, not copied, so it must outlive run(); the nodes own their strings.
class FlatParser {
 public:
  explicit FlatParser(std::wstring_view text) : text_(text) {}

  Status run(std::unique_ptr<QueryNode>& root) {
    Status status = expr(root, 0);
    if (!status) return status;
    skip();
    // expr also stops at a closing parenthesis, so one that was never opened is caught here.
    if (pos_ != text_.size()) return bad("unexpected text after the last criterion");
    return Status::ok();
  }

 private:
  void skip() {
    while (pos_ < text_.size() && std::iswspace(static_cast<wint_t>(text_[pos_])))
      ++pos_;
  }
  bool at(wchar_t c) {
    skip();
    return pos_ < text_.size() && text_[pos_] == c;
  }

  // Connectors have no precedence: each new operand takes the whole tree so far as its left side,
  // so A OR B AND C becomes (A OR B) AND C. A closing parenthesis is left for primary to consume.
  Status expr(std::unique_ptr<QueryNode>& out, int depth) {
    if (depth > kMaxDepth) return bad("criteria nested too deeply");
    Status status = primary(out, depth);
    if (!status) return status;
    while (true) {
      skip();
      if (pos_ >= text_.size() || text_[pos_] == L')') return Status::ok();
      QueryNode::Kind kind = QueryNode::Kind::And;  // a missing connector joins with AND
      // A connector ends at a space, a parenthesis or a quotation mark, so AND'Year' needs no
      // space between. An operand that follows directly keeps the default AND.
      if (text_[pos_] != L'(' && text_[pos_] != L'\'') {
        const std::size_t start = pos_;
        while (pos_ < text_.size() && text_[pos_] != L'(' && text_[pos_] != L'\'' &&
               !std::iswspace(static_cast<wint_t>(text_[pos_])))
          ++pos_;
        const std::wstring word = upperWords(unescape(text_.substr(start, pos_ - start)));
        if (word == L"AND")
          kind = QueryNode::Kind::And;
        else if (word == L"OR")
          kind = QueryNode::Kind::Or;
        else if (word == L"NOT" || word == L"OMIT")
          kind = QueryNode::Kind::Not;
        else
          return bad("unknown connector \"" + Store::TextCodec::toUtf8(word) + "\"");
      }
      std::unique_ptr<QueryNode> right;
      status = primary(right, depth);
      if (!status) return status;
      auto node = std::make_unique<QueryNode>();
      node->kind = kind;
      node->left = std::move(out);
      node->right = std::move(right);
      out = std::move(node);
    }
  }

  Status primary(std::unique_ptr<QueryNode>& out, int depth) {
    if (at(L'(')) {
      ++pos_;
      Status status = expr(out, depth + 1);
      if (!status) return status;
      if (!at(L')')) return bad("a parenthesis is not closed");
      ++pos_;
      return Status::ok();
    }
    if (at(L'\'')) return term(out);
    return bad("a criterion was expected");
  }

  // Reads one criterion: 'Author' is [Smith] gives the name Author, the comparison Is and the
  // value Smith. Delimiters are sought in the raw text and the pieces unescaped afterwards, so a
  // delimiter that unescaping yields cannot end a piece early.
  Status term(std::unique_ptr<QueryNode>& out) {
    ++pos_;  // the opening quotation mark
    const std::size_t nameEnd = text_.find(L'\'', pos_);
    if (nameEnd == std::wstring_view::npos) return bad("a field name is not closed");
    auto node = std::make_unique<QueryNode>();
    node->term.fieldName = unescape(text_.substr(pos_, nameEnd - pos_));
    pos_ = nameEnd + 1;
    const std::size_t open = text_.find(L'[', pos_);
    if (open == std::wstring_view::npos) return bad("a criterion has no value");
    const std::wstring comparison = unescape(text_.substr(pos_, open - pos_));
    if (!QueryParser::comparisonFor(comparison, node->term.comparison))
      return bad("unknown comparison \"" + Store::TextCodec::toUtf8(upperWords(comparison)) + "\"");
    const std::size_t close = text_.find(L']', open + 1);
    if (close == std::wstring_view::npos) return bad("a value is not closed");
    node->term.value = unescape(text_.substr(open + 1, close - open - 1));
    // Numbers follow the text from 1, across parentheses too.
    node->term.order = ++terms_;
    pos_ = close + 1;
    out = std::move(node);
    return Status::ok();
  }

  std::wstring_view text_;
  std::size_t pos_ = 0;
  int terms_ = 0;
};

// Left before right gives the order of the text, so the criterion numbered n lands at index n - 1.
void collectTerms(QueryNode* node, std::vector<QueryTerm*>& terms) {
  if (!node) return;
  if (node->kind == QueryNode::Kind::Term) {
    terms.push_back(&node->term);
    return;
  }
  collectTerms(node->left.get(), terms);
  collectTerms(node->right.get(), terms);
}

std::optional<Ovalith::CElement> firstElement(Ovalith::CXMLTree& tree, const wchar_t* name) {
  for (auto it = tree.begin(Ovalith::iter_elements); !(it == tree.end()); it._get_next(1))
    if (it->name() == name) return it.element();
  return std::nullopt;
}

}  // namespace

// Leaves `out` untouched when the name is unknown.
bool QueryParser::comparisonFor(std::wstring_view name, Comparison& out) {
  static const std::map<std::wstring, Comparison> kNames = {
      {L"CONTAINS", Comparison::Contains},
      {L"IS", Comparison::Is},
      {L"IS LESS THAN", Comparison::Less},
      {L"LESS THAN", Comparison::Less},
      {L"IS LESS THAN OR EQUAL TO", Comparison::LessOrEqual},
      {L"LESS THAN OR EQUAL TO", Comparison::LessOrEqual},
      {L"IS GREATER THAN", Comparison::Greater},
      {L"GREATER THAN", Comparison::Greater},
      {L"IS GREATER THAN OR EQUAL TO", Comparison::GreaterOrEqual},
      {L"GREATER THAN OR EQUAL TO", Comparison::GreaterOrEqual},
      {L"FIELD BEGINS WITH", Comparison::FieldBegins},
      {L"BEGINS WITH", Comparison::FieldBegins},
      {L"FIELD ENDS WITH", Comparison::FieldEnds},
      {L"ENDS WITH", Comparison::FieldEnds},
      {L"WORD BEGINS WITH", Comparison::WordBegins},
  };
  auto it = kNames.find(upperWords(name));
  if (it == kNames.end()) return false;
  out = it->second;
  return true;
}

Status QueryParser::parseFlat(std::wstring_view flat, ParsedQuery& out) {
  std::unique_ptr<QueryNode> root;
  Status status = FlatParser(flat).run(root);
  if (!status) return status;
  out.root = std::move(root);
  return Status::ok();
}

Status QueryParser::parse(std::string_view xml, ParsedQuery& out) {
  if (xml.empty()) return bad("the query is empty");
  // Attributes and text only: no ids, and never anything from outside the text.
  Ovalith::CXMLTree tree(xml.data(), xml.size(),
                         Ovalith::XML_OPT_DATA | Ovalith::XML_OPT_ATTRIBUTES);
  auto root = tree.begin(Ovalith::iter_elements);
  if (root == tree.end()) return bad("it is not well-formed XML");
  if (root->name() != L"OZQuery") return bad("its root element is not \"OZQuery\"");

  ParsedQuery parsed;
  // A missing or empty element and "0" mean off; any other text means on.
  auto option = [&](const wchar_t* name) {
    auto element = firstElement(tree, name);
    return element && element->content() != L"0" && !element->content().empty();
  };
  parsed.options.matchCase = option(L"MatchCase");
  parsed.options.wholeWords = option(L"MatchWholeWords");
  parsed.options.useIndexes = option(L"UseIndexes");
  parsed.options.recNumOptional = option(L"RecNumOptional");

  auto flat = firstElement(tree, L"FlatQuery");
  if (!flat) return bad("it has no flat query");
  Status status = parseFlat(flat->content(), parsed);
  if (!status) return status;

  std::vector<QueryTerm*> terms;
  collectTerms(parsed.root.get(), terms);
  if (tree.set_query(L"OZQuery.StructuredQuery.terms.term")) {
    Ovalith::CElementCollection found;
    tree.get_collection(found, true);
    for (const Ovalith::CElement& e : found) {
      std::wstring order;
      if (!e.attributes().get(L"order", order)) continue;
      wchar_t* end = nullptr;
      const long long n = std::wcstoll(order.c_str(), &end, 10);
      // With three criteria, orders 1 to 3 are taken; "0", "4" and "2x" are skipped without
      // failing the query, since the flat text alone defines it.
      if (*end != L'\0' || n < 1 || n > static_cast<long long>(terms.size())) continue;
      Ovalith::CXMLTree::iterator child;
      child = e.iter();
      if (!child.reset(Ovalith::iter_children)) continue;
      for (child._get_next(1); !(child == Ovalith::CXMLTree::kEnd); child._get_next(1)) {
        if (child->name() != L"field") continue;
        std::wstring id;
        if (child->attributes().get(L"HVSfldID", id)) {
          const long long value = std::wcstoll(id.c_str(), &end, 10);
          if (*end == L'\0') {
            QueryTerm* term = terms[static_cast<std::size_t>(n - 1)];
            term->hasStructuredField = true;
            // Written as unsigned 32-bit: 4294967295 is -1.
            term->structuredField = static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
          }
        }
        // Only the first field element of a term counts, even when it has no usable id.
        break;
      }
    }
  }
  out = std::move(parsed);
  return Status::ok();
}

}  // namespace OZ::Query
