#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The test service's own reading and writing of XRPC documents, independent of the
// client's serializers: a small XML reader without namespace processing (requests declare
// a namespace whose prefix is a space, which namespace-aware readers refuse) and a writer
// of replies.
namespace SyncTestService {

struct XmlNode {
  // The element's local name (a prefix is dropped).
  std::string name;
  std::vector<std::pair<std::string, std::string>> attributes;
  // The element's own text, entities decoded.
  std::string text;
  std::vector<XmlNode> children;

  const std::string* Attribute(std::string_view attributeName) const;
  // The first child of that name, or null.
  const XmlNode* Child(std::string_view childName) const;
  std::vector<const XmlNode*> Children(std::string_view childName) const;
  // The text of the first "val" child whose name attribute is valueName.
  std::optional<std::string> Value(std::string_view valueName) const;
  // The first "list" or "map" child whose name attribute is listName.
  const XmlNode* Named(std::string_view kind, std::string_view listName) const;
};

// The document element of a well-formed document; nothing, with the reason, otherwise.
std::optional<XmlNode> ParseXml(std::string_view document, std::string* error = nullptr);

std::string EscapeXml(std::string_view text);

// A value of a reply: a named (or unnamed) val, map or list.
struct XValue {
  enum class Kind { val, map, list };
  Kind kind = Kind::val;
  std::string name;
  std::string text;
  std::vector<XValue> children;

  static XValue Val(std::string name, std::string text);
  static XValue Map(std::string name, std::vector<XValue> children = {});
  static XValue List(std::string name, std::vector<XValue> children = {});
};

// Writes one element (val, map or list) with its children: a map's vals before its lists,
// a list's vals before its maps, as the protocol orders them.
void WriteValue(const XValue& value, std::string& out);
// One function result: <fn name=".." rc="..">children</fn>.
std::string FunctionResult(const std::string& wireName, const std::string& rc,
                           const std::vector<XValue>& children);
// A whole reply document around function results (already written).
std::string ReplyDocument(const std::vector<std::string>& functions);
// An error element, at the response's level or inside a function.
std::string ErrorElement(const std::string& code, const std::string& text);

}  // namespace SyncTestService
