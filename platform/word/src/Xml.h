#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A small XML tree that keeps what a part held: qualified names as written (no namespace
// processing), attributes in order, text, comments and processing instructions.
namespace pf::word::xml {

struct Node;
using NodePtr = std::shared_ptr<Node>;

struct Attr {
  std::string name;
  std::string value;
};

struct Node {
  enum class Kind : std::uint8_t { Element, Text, Comment, PI };

  Kind kind = Kind::Element;
  std::string name;  // element name, or PI target
  std::string text;  // text, comment or PI data (UTF-8)
  std::vector<Attr> attrs;
  std::vector<NodePtr> children;

  static NodePtr element(std::string name);
  static NodePtr textNode(std::string text);

  bool isElement(std::string_view n) const { return kind == Kind::Element && name == n; }
  const std::string* attr(std::string_view n) const;
  std::string attrOr(std::string_view n, std::string_view fallback = {}) const;
  void setAttr(std::string_view n, std::string value);
  bool removeAttr(std::string_view n);

  // The first element child with the name, or null.
  Node* child(std::string_view n) const;
  NodePtr childPtr(std::string_view n) const;
  // Removes every element child with the name; true when one was there.
  bool removeChild(std::string_view n);
  // The element child with the name, added when missing at the place that order gives
  // (the names of the schema's sequence; unknown names go last).
  Node& ensureChild(std::string_view n, const std::vector<std::string_view>& order = {});
  void insertInOrder(NodePtr child, const std::vector<std::string_view>& order);

  NodePtr clone() const;
  // The element with its attributes and no children.
  NodePtr shallowClone() const;
  // Text of every text descendant, in order.
  std::string innerText() const;
};

struct Document {
  bool hasDeclaration = false;
  std::string version = "1.0";
  std::string encoding;         // as declared; empty when not
  int standalone = -1;          // -1 not declared, 0 no, 1 yes
  std::vector<NodePtr> prolog;  // comments and PIs before the root
  NodePtr root;
  std::vector<NodePtr> epilog;
};

// How large a tree a parse may make. The model walks trees by recursion, so depth is
// bounded well within a thread's stack (Word's own nesting of tables stops far below);
// nodes (attributes counted) are bounded because each costs a hundred bytes and more,
// whatever few bytes of XML made it.
inline constexpr int kMaxDepth = 512;
inline constexpr std::size_t kMaxNodes = std::size_t{1} << 21;
struct ParseLimits {
  int maxDepth = kMaxDepth;
  std::size_t maxNodes = kMaxNodes;
};
struct ParseOutcome {
  std::string error;       // why a parse failed
  bool overLimit = false;  // it failed on a limit, not on malformed XML
  std::size_t nodes = 0;   // the nodes it made
};

// Nothing when the bytes are not well-formed XML or pass a limit; outcome then says why.
std::optional<Document> parse(std::string_view bytes, const ParseLimits& limits,
                              ParseOutcome& outcome);
// The same within the default limits; error says why it failed.
std::optional<Document> parse(std::string_view bytes, std::string* error = nullptr);
std::string serialize(const Document& doc);
void serialize(const Node& node, std::string& out);

}  // namespace pf::word::xml
