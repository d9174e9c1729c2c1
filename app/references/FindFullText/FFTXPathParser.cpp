/*
 * Evaluates a small XPath subset over one parsed XML tree and turns the selected nodes into text.
 * LoadDocument has to succeed before RunQuery, which builds an XPathReader for the query, lets it
 * collect items and joins their string values for GetResult. Reading and evaluating are one pass:
 * each step consumes its text while it maps the current contexts to new items, so a predicate is
 * read again for each item it tests. Items point into the loaded tree and are good only as long as
 * that tree is.
 */
#include "app/references/FindFullText/FFTXPathParser.h"

#include <cwchar>
#include <cwctype>

#include "foundation/XML-Lite/CXMLTree.h"
#include "foundation/XML-Lite/XMLCore.h"

namespace {

using Ovalith::_xml_node;
using Item = FFTXPathParser::Item;
using Items = std::vector<Item>;

// Takes in the following siblings of node as well as everything below them. That is why xpathValue
// passes an element's firstChild: the element itself would add the text that comes after it.
void xpathStringValue(const _xml_node* node, std::wstring& out) {
  for (; node; node = node->next) {
    if (node->kind == Ovalith::xml_data) {
      if (node->u.data.text) out += node->u.data.text;
    } else {
      xpathStringValue(node->firstChild, out);
    }
  }
}

std::wstring xpathValue(const Item& item, const _xml_node* root) {
  std::wstring out;
  if (!item.node) {
    xpathStringValue(root, out);
  } else if (item.attribute >= 0) {
    const wchar_t* value = item.node->u.elem.attrs[item.attribute].value;
    out = value ? value : L"";
  } else if (item.node->kind == Ovalith::xml_data) {
    out = item.node->u.data.text ? item.node->u.data.text : L"";
  } else {
    xpathStringValue(item.node->firstChild, out);
  }
  return out;
}

// A recursive-descent reading of the subset over one query text.
class XPathReader {
 public:
  XPathReader(const std::wstring& text, const _xml_node* root) : m_text(text), m_root(root) {}

  // Reads the whole query; anything left over makes it fail. Paths start at the document, so "a/b"
  // and "/a/b" select the same nodes.
  bool Expression(Items& out, bool& normalize) {
    normalize = false;
    SkipBlanks();
    for (const wchar_t* name : {L"string(", L"normalize-space("}) {
      const std::size_t length = std::wcslen(name);
      if (m_text.compare(m_at, length, name) == 0) {
        m_at += length;
        normalize = name[0] == L'n';
        if (!Path({Item{}}, out) || !Expect(L')')) return false;
        // A function uses the first node only. With no node selected the query still succeeds,
        // with a count of 0 and an empty text.
        if (out.size() > 1) out.resize(1);
        return AtEnd();
      }
    }
    return Path({Item{}}, out) && AtEnd();
  }

 private:
  void SkipBlanks() {
    while (m_at < m_text.size() && std::iswspace(m_text[m_at]))
      ++m_at;
  }
  bool Expect(wchar_t c) {
    SkipBlanks();
    if (m_at >= m_text.size() || m_text[m_at] != c) return false;
    ++m_at;
    return true;
  }
  bool AtEnd() {
    SkipBlanks();
    return m_at == m_text.size();
  }
  // Skips blanks but does not consume the match, so callers advance m_at by the token's length
  // themselves.
  bool Peek(const wchar_t* what) {
    SkipBlanks();
    return m_text.compare(m_at, std::wcslen(what), what) == 0;
  }

  // Takes the longest run of name characters. A prefix stays part of the name, so "a:b" is later
  // compared as a whole. An empty result means that no name stands here.
  std::wstring Name() {
    SkipBlanks();
    const std::size_t start = m_at;
    while (m_at < m_text.size() &&
           (std::iswalnum(m_text[m_at]) || m_text[m_at] == L'-' || m_text[m_at] == L'_' ||
            m_text[m_at] == L':' || m_text[m_at] == L'.' || m_text[m_at] == L'*'))
      ++m_at;
    return m_text.substr(start, m_at - start);
  }

  // Depth first, each node before its own children; the starting node is left out.
  static void Descendants(const _xml_node* node, Items& out) {
    for (const _xml_node* child = node->firstChild; child; child = child->next) {
      out.push_back({child, -1});
      if (child->kind == Ovalith::xml_element) Descendants(child, out);
    }
  }

  // The nodes of the child axis (or the descendant-or-self axis followed by it) of a context.
  void Children(const Item& context, bool anywhere, Items& out) const {
    // Children are taken from each start, so with anywhere the starts hold the context as well as
    // all that lies below it. The result is grouped by parent: for a root r holding a (with a
    // child b) and c, "//" gives r, a, c, b.
    Items starts{context};
    if (anywhere) {
      if (!context.node) {
        starts.push_back({m_root, -1});
        Descendants(m_root, starts);
      } else if (context.attribute < 0) {
        Descendants(context.node, starts);
      }
    }
    for (const Item& start : starts) {
      if (start.attribute >= 0) continue;
      if (!start.node) {
        out.push_back({m_root, -1});
        continue;
      }
      if (start.node->kind != Ovalith::xml_element) continue;
      for (const _xml_node* child = start.node->firstChild; child; child = child->next)
        out.push_back({child, -1});
    }
  }

  bool Step(const Items& contexts, bool anywhere, Items& out) {
    SkipBlanks();
    out.clear();
    // Tested before ".", which is a prefix of it. The parent of an attribute is its owner element,
    // a node without a parent yields itself, and the document yields nothing.
    if (Peek(L"..")) {
      m_at += 2;
      for (const Item& item : contexts)
        if (item.node)
          out.push_back(item.attribute >= 0 || !item.node->parent ? Item{item.node, -1}
                                                                  : Item{item.node->parent, -1});
      return Predicates(out);
    }
    if (Peek(L".") && !Peek(L"..")) {
      ++m_at;
      out = contexts;
      return Predicates(out);
    }
    if (Peek(L"@")) {
      ++m_at;
      const std::wstring name = Name();
      if (name.empty()) return false;
      Items owners;
      // For "//@id" the owners are the contexts themselves and the nodes below them; whatever is
      // not an element drops out in the loop.
      if (anywhere) {
        for (const Item& context : contexts)
          Children(context, true, owners);
        owners.insert(owners.begin(), contexts.begin(), contexts.end());
      } else {
        owners = contexts;
      }
      for (const Item& owner : owners) {
        if (!owner.node || owner.attribute >= 0 || owner.node->kind != Ovalith::xml_element)
          continue;
        for (int i = 0; i < owner.node->u.elem.nattrs; ++i)
          if (name == L"*" || name == owner.node->u.elem.attrs[i].name)
            out.push_back({owner.node, i});
      }
      return Predicates(out);
    }
    // Tested before Name, which would take "text" for an element name and stop at the bracket.
    const bool text = Peek(L"text()");
    std::wstring name;
    if (text)
      m_at += 6;
    else
      name = Name();
    if (!text && name.empty()) return false;
    Items candidates;
    for (const Item& context : contexts)
      Children(context, anywhere, candidates);
    for (const Item& candidate : candidates) {
      const _xml_node* node = candidate.node;
      if (text ? node->kind == Ovalith::xml_data
               : node->kind == Ovalith::xml_element && (name == L"*" || name == node->u.elem.name))
        out.push_back(candidate);
    }
    // Predicates apply to each context's own candidates in XPath; positions here count the
    // whole step, which is what a query of one context (the usual case) sees either way.
    return Predicates(out);
  }

  bool Predicates(Items& items) {
    while (Peek(L"[")) {
      ++m_at;
      SkipBlanks();
      Items kept;
      if (m_at < m_text.size() && std::iswdigit(m_text[m_at])) {
        std::size_t position = 0;
        while (m_at < m_text.size() && std::iswdigit(m_text[m_at]))
          position = position * 10 + static_cast<std::size_t>(m_text[m_at++] - L'0');
        // Positions count from 1: with three items, [3] keeps the last, while [0] and [4] keep
        // none and the query goes on with an empty set.
        if (position >= 1 && position <= items.size()) kept.push_back(items[position - 1]);
      } else {
        const std::size_t start = m_at;
        for (const Item& item : items) {
          // Each item evaluates the same text with itself as the context. Every pass ends behind
          // the predicate, where the closing bracket is expected.
          m_at = start;
          Items found;
          if (!Path({item}, found)) return false;
          SkipBlanks();
          bool equal = true;
          if (Peek(L"!=") || Peek(L"=")) {
            equal = m_text[m_at] == L'=';
            m_at += equal ? 1 : 2;
            std::wstring literal;
            if (!Literal(literal)) return false;
            bool any = false;
            // One fitting value is enough. With the values "a" and "b", both ="a" and !="a" keep
            // the item; with no value at all, neither does.
            for (const Item& value : found)
              any = any || ((xpathValue(value, m_root) == literal) == equal);
            if (any) kept.push_back(item);
          } else if (!found.empty()) {
            kept.push_back(item);
          }
        }
        if (items.empty()) {
          // Nothing to test: the predicate is still read through.
          Items found;
          // What this selects is discarded. Without it m_at would stay in front of the predicate,
          // and the bracket test below would fail a valid query.
          if (!Path({Item{}}, found)) return false;
          if (Peek(L"!=") || Peek(L"=")) {
            m_at += m_text[m_at] == L'=' ? 1 : 2;
            std::wstring literal;
            if (!Literal(literal)) return false;
          }
        }
      }
      if (!Expect(L']')) return false;
      items = std::move(kept);
    }
    return true;
  }

  bool Literal(std::wstring& out) {
    SkipBlanks();
    if (Peek(L"concat(")) {
      // How a text holding both kinds of quote is written as one literal.
      m_at += 7;
      out.clear();
      do {
        std::wstring piece;
        if (!QuotedLiteral(piece)) return false;
        out += piece;
      } while (Expect(L','));
      return Expect(L')');
    }
    return QuotedLiteral(out);
  }

  // The literal ends at the next quote of the kind that opened it; the other kind may stand
  // inside.
  bool QuotedLiteral(std::wstring& out) {
    SkipBlanks();
    if (m_at >= m_text.size() || (m_text[m_at] != L'\'' && m_text[m_at] != L'"')) return false;
    const wchar_t quote = m_text[m_at++];
    const std::size_t end = m_text.find(quote, m_at);
    if (end == std::wstring::npos) return false;
    out = m_text.substr(m_at, end - m_at);
    m_at = end + 1;
    return true;
  }

  // start matters for a relative path only: a leading "/" or "//" puts the document in its place,
  // inside a predicate too.
  bool Path(const Items& start, Items& out) {
    SkipBlanks();
    Items contexts = start;
    bool anywhere = false;
    if (Peek(L"//")) {
      m_at += 2;
      contexts = {Item{}};
      anywhere = true;
    } else if (Peek(L"/")) {
      ++m_at;
      contexts = {Item{}};
      // A lone "/" selects the document; within a predicate or a function such a path ends at the
      // closing bracket.
      if (AtEndOfPath()) {
        out = contexts;
        return true;
      }
    }
    for (;;) {
      if (!Step(contexts, anywhere, out)) return false;
      contexts = std::move(out);
      // Emptied each round, so that after the loop out can collect the unique items.
      out.clear();
      if (Peek(L"//")) {
        m_at += 2;
        anywhere = true;
      } else if (Peek(L"/")) {
        ++m_at;
        anywhere = false;
      } else {
        break;
      }
    }
    // Each node once, in the order first reached.
    for (const Item& item : contexts) {
      // Nested contexts can reach one node several times, as "//a//b" does when one a lies inside
      // another.
      bool seen = false;
      for (const Item& kept : out)
        seen = seen || (kept.node == item.node && kept.attribute == item.attribute);
      if (!seen) out.push_back(item);
    }
    return true;
  }

  bool AtEndOfPath() {
    SkipBlanks();
    return m_at == m_text.size() || m_text[m_at] == L']' || m_text[m_at] == L')';
  }

  // A reference, so the query text has to outlive the reader.
  const std::wstring& m_text;
  const _xml_node* m_root;
  // Stays within m_text.size(), which Peek and Expression rely on: compare throws for a start
  // beyond the end.
  std::size_t m_at = 0;
};

}  // namespace

// Defined here, where CXMLTree is a complete type, because unique_ptr needs that to delete the
// tree.
FFTXPathParser::FFTXPathParser() = default;
FFTXPathParser::~FFTXPathParser() = default;

bool FFTXPathParser::LoadDocument(const std::string& bytes) {
  // Cleared first, so a failed load leaves no document rather than the former one, and RunQuery
  // then returns false.
  m_tree.reset();
  m_root = nullptr;
  m_haveResult = false;
  if (bytes.empty()) return false;
  try {
    auto tree = std::make_unique<Ovalith::CXMLTree>(
        bytes.data(), bytes.size(), Ovalith::XML_OPT_DATA | Ovalith::XML_OPT_ATTRIBUTES);
    const auto root = tree->begin(Ovalith::iter_all);
    if (root == tree->end() || !root.iter().start) return false;
    // Points into the tree; moving the unique_ptr below leaves the nodes where they are.
    m_root = root.iter().start;
    m_tree = std::move(tree);
    return true;
  } catch (...) {
    // Not well-formed: not an answer this parser can read.
    return false;
  }
}

bool FFTXPathParser::RunQuery(const std::wstring& query) {
  m_haveResult = false;
  m_result.clear();
  m_count = 0;
  if (!m_root || query.empty()) return false;
  XPathReader reader(query, m_root);
  Items items;
  bool normalize = false;
  if (!reader.Expression(items, normalize)) return false;
  for (std::size_t i = 0; i < items.size(); ++i) {
    std::wstring value = xpathValue(items[i], m_root);
    if (normalize) {
      // A blank is noted only once something has been written, and is written only before the next
      // character. So "  a \n b " becomes "a b", with nothing left at either end.
      std::wstring collapsed;
      bool blank = false;
      for (const wchar_t c : value) {
        if (std::iswspace(c)) {
          blank = !collapsed.empty();
        } else {
          if (blank) collapsed += L' ';
          blank = false;
          collapsed += c;
        }
      }
      value = std::move(collapsed);
    }
    // Written between values even when one is empty, so each value keeps its own line.
    if (i > 0) m_result += L'\n';
    m_result += value;
  }
  m_count = items.size();
  m_haveResult = true;
  return true;
}

// text is assigned in both cases; the return value tells whether it belongs to a completed query.
bool FFTXPathParser::GetResult(std::wstring& text) const {
  text = m_result;
  return m_haveResult;
}
