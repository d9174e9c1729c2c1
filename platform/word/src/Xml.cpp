/*
 * Reads XML into a tree of nodes, edits the tree and writes it back as UTF-8. parse runs expat,
 * whose handlers fill a Builder: onStart pushes the new element, text, comments and instructions
 * go to the element on top, and onEnd pops it, while allow charges nodes against the limits. Nodes
 * are held by shared pointers, so a subtree can sit in two trees until clone separates them.
 * serialize walks the tree in document order, including what stood before and after the root.
 */
#include "platform/word/src/Xml.h"

#include <expat.h>

#include <algorithm>
#include <limits>

#include "pf/XmlEscaping.h"

namespace pf::word::xml {

NodePtr Node::element(std::string n) {
  auto e = std::make_shared<Node>();
  e->name = std::move(n);
  return e;
}

NodePtr Node::textNode(std::string t) {
  auto e = std::make_shared<Node>();
  e->kind = Kind::Text;
  e->text = std::move(t);
  return e;
}

// The pointer holds only until attributes are added or removed. Null tells a missing attribute
// from an empty one.
const std::string* Node::attr(std::string_view n) const {
  for (const auto& a : attrs)
    if (a.name == n) return &a.value;
  return nullptr;
}

std::string Node::attrOr(std::string_view n, std::string_view fallback) const {
  const std::string* v = attr(n);
  return v ? *v : std::string(fallback);
}

// An existing attribute keeps its place, so changing a value does not reorder the element's
// attributes.
void Node::setAttr(std::string_view n, std::string value) {
  for (auto& a : attrs)
    if (a.name == n) {
      a.value = std::move(value);
      return;
    }
  attrs.push_back({std::string(n), std::move(value)});
}

bool Node::removeAttr(std::string_view n) {
  auto it = std::remove_if(attrs.begin(), attrs.end(), [&](const Attr& a) { return a.name == n; });
  bool found = it != attrs.end();
  attrs.erase(it, attrs.end());
  return found;
}

// Looks at direct children only, and the first match wins. The tree keeps ownership; childPtr
// shares it, for callers that hold the node beyond its removal.
Node* Node::child(std::string_view n) const {
  for (const auto& c : children)
    if (c->isElement(n)) return c.get();
  return nullptr;
}

NodePtr Node::childPtr(std::string_view n) const {
  for (const auto& c : children)
    if (c->isElement(n)) return c;
  return nullptr;
}

// Removes all direct children of that name, not just the first.
bool Node::removeChild(std::string_view n) {
  auto it = std::remove_if(children.begin(), children.end(),
                           [&](const NodePtr& c) { return c->isElement(n); });
  bool found = it != children.end();
  children.erase(it, children.end());
  return found;
}

namespace {
// Names missing from the order rank after the listed ones.
std::size_t rank(std::string_view n, const std::vector<std::string_view>& order) {
  auto it = std::find(order.begin(), order.end(), n);
  return it == order.end() ? order.size() : static_cast<std::size_t>(it - order.begin());
}
}  // namespace

// Places the node before the first element that ranks higher: with the order x, y, z and children
// x, z, a new y goes between them. A name outside the order goes to the end. Text and comments
// have no rank and are passed over.
void Node::insertInOrder(NodePtr c, const std::vector<std::string_view>& order) {
  const std::size_t r = rank(c->name, order);
  if (r < order.size()) {
    for (auto it = children.begin(); it != children.end(); ++it)
      if ((*it)->kind == Kind::Element && rank((*it)->name, order) > r) {
        children.insert(it, std::move(c));
        return;
      }
  }
  children.push_back(std::move(c));
}

Node& Node::ensureChild(std::string_view n, const std::vector<std::string_view>& order) {
  if (Node* c = child(n)) return *c;
  auto c = element(std::string(n));
  // Taken before the move, which leaves c null; the node itself stays where it is on the heap.
  Node& ref = *c;
  insertInOrder(std::move(c), order);
  return ref;
}

NodePtr Node::clone() const {
  // The copy at first shares its children with the original; without the loop below, an edit in
  // one tree would show in the other.
  auto n = std::make_shared<Node>(*this);
  for (auto& c : n->children)
    c = c->clone();
  return n;
}

NodePtr Node::shallowClone() const {
  auto n = std::make_shared<Node>();
  n->kind = kind;
  n->name = name;
  n->text = text;
  n->attrs = attrs;
  return n;
}

std::string Node::innerText() const {
  if (kind == Kind::Text) return text;
  std::string out;
  for (const auto& c : children)
    if (c->kind == Kind::Text || c->kind == Kind::Element) out += c->innerText();
  return out;
}

namespace {

// stack holds the open elements, outermost first, as plain pointers; doc.root and the lists of
// children own them.
struct Builder {
  Document doc;
  std::vector<Node*> stack;
  bool failed = false;
  XML_Parser parser = nullptr;
  ParseLimits limits;
  ParseOutcome* outcome = nullptr;

  // Counts what a node costs; false (and the parse stops) past a limit.
  bool allow(std::size_t nodes, bool deeper) {
    if (outcome->overLimit) return false;  // stopped; expat may still call a handler or two
    outcome->nodes += nodes;
    // stack.size() counts the elements already open, so with maxDepth 2 a third level is refused.
    // A total equal to maxNodes still passes.
    if (deeper && stack.size() >= static_cast<std::size_t>(limits.maxDepth)) {
      outcome->error = "elements nested more than " + std::to_string(limits.maxDepth) + " deep";
    } else if (outcome->nodes > limits.maxNodes) {
      outcome->error =
          "more than " + std::to_string(limits.maxNodes) + " elements, attributes and texts";
    } else {
      return true;
    }
    outcome->overLimit = true;
    XML_StopParser(parser, XML_FALSE);
    return false;
  }

  void add(NodePtr n) {
    // Outside the root, comments and instructions are kept by side, in prolog before it and in
    // epilog after it; text there is dropped.
    if (stack.empty()) {
      if (n->kind == Node::Kind::Element) {
        doc.root = n;
      } else if (n->kind != Node::Kind::Text) {
        (doc.root ? doc.epilog : doc.prolog).push_back(std::move(n));
      }
      return;
    }
    stack.back()->children.push_back(std::move(n));
  }
};

void XMLCALL onStart(void* data, const XML_Char* name, const XML_Char** atts) {
  auto* b = static_cast<Builder*>(data);
  std::size_t count = 0;
  // atts alternates names and values up to a null, so two attributes give a count of 4 and the
  // element costs 3 nodes.
  while (atts[count])
    count += 2;
  if (!b->allow(1 + count / 2, true)) return;
  auto e = Node::element(name);
  e->attrs.reserve(count / 2);
  for (std::size_t i = 0; atts[i]; i += 2)
    e->attrs.push_back({atts[i], atts[i + 1]});
  Node* raw = e.get();
  b->add(std::move(e));
  b->stack.push_back(raw);
}

void XMLCALL onEnd(void* data, const XML_Char*) {
  auto* b = static_cast<Builder*>(data);
  // The end of an empty element can still arrive after its start was refused, when nothing was
  // pushed for it.
  if (!b->stack.empty()) b->stack.pop_back();
}

void XMLCALL onText(void* data, const XML_Char* s, int len) {
  auto* b = static_cast<Builder*>(data);
  if (b->stack.empty()) return;
  auto& kids = b->stack.back()->children;
  // expat may deliver one text in several calls; joining the pieces keeps one node and charges it
  // once.
  if (!kids.empty() && kids.back()->kind == Node::Kind::Text)
    kids.back()->text.append(s, static_cast<std::size_t>(len));
  else if (b->allow(1, false))
    kids.push_back(Node::textNode(std::string(s, static_cast<std::size_t>(len))));
}

void XMLCALL onComment(void* data, const XML_Char* s) {
  if (!static_cast<Builder*>(data)->allow(1, false)) return;
  auto n = std::make_shared<Node>();
  n->kind = Node::Kind::Comment;
  n->text = s;
  static_cast<Builder*>(data)->add(std::move(n));
}

void XMLCALL onPI(void* data, const XML_Char* target, const XML_Char* d) {
  if (!static_cast<Builder*>(data)->allow(1, false)) return;
  auto n = std::make_shared<Node>();
  n->kind = Node::Kind::PI;
  n->name = target;
  n->text = d ? d : "";
  static_cast<Builder*>(data)->add(std::move(n));
}

void XMLCALL onDecl(void* data, const XML_Char* version, const XML_Char* encoding, int standalone) {
  auto& d = static_cast<Builder*>(data)->doc;
  d.hasDeclaration = true;
  if (version) d.version = version;
  if (encoding) d.encoding = encoding;
  // expat passes 1 for yes, 0 for no and -1 when the declaration does not say; serialize writes
  // the attribute only from 0 up.
  d.standalone = standalone;
}

// Parts never declare a document type; one that does is refused, so that no entity
// declaration can expand.
void XMLCALL onDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
  static_cast<Builder*>(data)->failed = true;
}

}  // namespace

std::optional<Document> parse(std::string_view bytes, const ParseLimits& limits,
                              ParseOutcome& outcome) {
  outcome = ParseOutcome{};
  XML_Parser p = XML_ParserCreate(nullptr);
  Builder b;
  b.parser = p;
  b.limits = limits;
  b.outcome = &outcome;
  XML_SetUserData(p, &b);
  XML_SetElementHandler(p, onStart, onEnd);
  XML_SetCharacterDataHandler(p, onText);
  XML_SetCommentHandler(p, onComment);
  XML_SetProcessingInstructionHandler(p, onPI);
  XML_SetXmlDeclHandler(p, onDecl);
  XML_SetStartDoctypeDeclHandler(p, onDoctype);
  bool ok = bytes.size() <= static_cast<std::size_t>(std::numeric_limits<int>::max()) &&
            XML_Parse(p, bytes.data(), static_cast<int>(bytes.size()), XML_TRUE) == XML_STATUS_OK;
  // A stop by allow also fails the parse, but its own message is already set and must not be
  // replaced. The message and line are read while the parser still exists.
  if (!ok && !outcome.overLimit)
    outcome.error = std::string(XML_ErrorString(XML_GetErrorCode(p))) + " at line " +
                    std::to_string(XML_GetCurrentLineNumber(p));
  XML_ParserFree(p);
  // A document type refuses the part even when the rest parsed well, and its message replaces an
  // earlier one.
  if (b.failed) {
    outcome.error = "document type declarations are not accepted";
    return std::nullopt;
  }
  if (!ok || !b.doc.root) return std::nullopt;
  return std::move(b.doc);
}

std::optional<Document> parse(std::string_view bytes, std::string* error) {
  ParseOutcome outcome;
  auto doc = parse(bytes, ParseLimits{}, outcome);
  if (!doc && error) *error = outcome.error;
  return doc;
}

void serialize(const Node& n, std::string& out) {
  switch (n.kind) {
    case Node::Kind::Text:
      pf::appendXmlEscaped(out, n.text, pf::XmlApostrophe::kLiteral);
      return;
    case Node::Kind::Comment:
      out += "<!--";
      out += n.text;
      out += "-->";
      return;
    case Node::Kind::PI:
      out += "<?";
      out += n.name;
      if (!n.text.empty()) out += ' ', out += n.text;
      out += "?>";
      return;
    case Node::Kind::Element:
      break;
  }
  out += '<';
  out += n.name;
  for (const auto& a : n.attrs) {
    out += ' ';
    out += a.name;
    out += "=\"";
    // An apostrophe can stay as it is, since the value stands in double quotes.
    pf::appendXmlEscaped(out, a.value, pf::XmlApostrophe::kLiteral);
    out += '"';
  }
  // An element read with separate start and end tags but no content comes back in the short form,
  // which means the same in XML.
  if (n.children.empty()) {
    out += "/>";
    return;
  }
  out += '>';
  for (const auto& c : n.children)
    serialize(*c, out);
  out += "</";
  out += n.name;
  out += '>';
}

std::string serialize(const Document& doc) {
  std::string out;
  if (doc.hasDeclaration) {
    out += "<?xml version=\"" + doc.version + "\"";
    // The text is written as UTF-8 whatever the part was read in.
    if (!doc.encoding.empty()) out += " encoding=\"UTF-8\"";
    if (doc.standalone >= 0) out += doc.standalone ? " standalone=\"yes\"" : " standalone=\"no\"";
    out += "?>\r\n";
  }
  for (const auto& n : doc.prolog)
    serialize(*n, out);
  if (doc.root) serialize(*doc.root, out);
  for (const auto& n : doc.epilog)
    serialize(*n, out);
  return out;
}

}  // namespace pf::word::xml
