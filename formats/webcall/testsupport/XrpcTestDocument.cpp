#include "formats/webcall/testsupport/XrpcTestDocument.h"

#include <cstdint>
#include <cstdlib>

namespace SyncTestService {

namespace {

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

void appendUtf8(std::string& out, std::uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

class Reader {
 public:
  explicit Reader(std::string_view text) : m_text(text) {}

  std::optional<XmlNode> Document(std::string* error) {
    skipMisc();
    if (!at('<')) return fail(error, "no document element");
    std::optional<XmlNode> root = element();
    if (!root) return fail(error, m_error);
    skipMisc();
    if (m_pos != m_text.size()) return fail(error, "content after the document element");
    return root;
  }

 private:
  std::optional<XmlNode> fail(std::string* error, const std::string& why) {
    if (error) *error = why + " at " + std::to_string(m_pos);
    return std::nullopt;
  }

  bool at(char c) const { return m_pos < m_text.size() && m_text[m_pos] == c; }
  bool startsWith(std::string_view s) const { return m_text.substr(m_pos, s.size()) == s; }

  void skipSpace() {
    while (m_pos < m_text.size() && isSpace(m_text[m_pos]))
      ++m_pos;
  }

  // Whitespace, the declaration, comments and processing instructions.
  void skipMisc() {
    for (;;) {
      skipSpace();
      if (startsWith("<?")) {
        const std::size_t end = m_text.find("?>", m_pos);
        m_pos = end == std::string_view::npos ? m_text.size() : end + 2;
      } else if (startsWith("<!--")) {
        const std::size_t end = m_text.find("-->", m_pos);
        m_pos = end == std::string_view::npos ? m_text.size() : end + 3;
      } else {
        return;
      }
    }
  }

  std::string name() {
    const std::size_t start = m_pos;
    while (m_pos < m_text.size() && !isSpace(m_text[m_pos]) && m_text[m_pos] != '=' &&
           m_text[m_pos] != '>' && m_text[m_pos] != '/' && m_text[m_pos] != '<')
      ++m_pos;
    return std::string(m_text.substr(start, m_pos - start));
  }

  bool decode(std::string_view raw, std::string& out) {
    for (std::size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] != '&') {
        out += raw[i];
        continue;
      }
      const std::size_t end = raw.find(';', i);
      if (end == std::string_view::npos) return false;
      const std::string_view entity = raw.substr(i + 1, end - i - 1);
      if (entity == "lt") {
        out += '<';
      } else if (entity == "gt") {
        out += '>';
      } else if (entity == "amp") {
        out += '&';
      } else if (entity == "quot") {
        out += '"';
      } else if (entity == "apos") {
        out += '\'';
      } else if (!entity.empty() && entity[0] == '#') {
        const bool hex = entity.size() > 1 && (entity[1] == 'x' || entity[1] == 'X');
        const std::string digits(entity.substr(hex ? 2 : 1));
        if (digits.empty()) return false;
        char* stop = nullptr;
        const unsigned long c = std::strtoul(digits.c_str(), &stop, hex ? 16 : 10);
        if (*stop || c > 0x10FFFF) return false;
        appendUtf8(out, static_cast<std::uint32_t>(c));
      } else {
        return false;
      }
      i = end;
    }
    return true;
  }

  std::optional<XmlNode> element() {
    if (++m_depth > 200) return failElement("too deep");
    ++m_pos;  // '<'
    XmlNode node;
    std::string qualified = name();
    if (qualified.empty()) return failElement("an element without a name");
    const std::size_t colon = qualified.find(':');
    node.name = colon == std::string::npos ? qualified : qualified.substr(colon + 1);
    for (;;) {
      skipSpace();
      if (startsWith("/>")) {
        m_pos += 2;
        --m_depth;
        return node;
      }
      if (at('>')) {
        ++m_pos;
        break;
      }
      std::string attribute = name();
      if (attribute.empty()) return failElement("a malformed attribute");
      skipSpace();
      if (!at('=')) return failElement("an attribute without a value");
      ++m_pos;
      skipSpace();
      if (!at('"') && !at('\'')) return failElement("an unquoted attribute");
      const char quote = m_text[m_pos++];
      const std::size_t end = m_text.find(quote, m_pos);
      if (end == std::string_view::npos) return failElement("an unterminated attribute");
      std::string value;
      if (!decode(m_text.substr(m_pos, end - m_pos), value)) return failElement("a bad entity");
      m_pos = end + 1;
      node.attributes.emplace_back(std::move(attribute), std::move(value));
    }
    for (;;) {
      if (m_pos >= m_text.size()) return failElement("an unterminated element");
      if (startsWith("</")) {
        m_pos += 2;
        const std::string end = name();
        skipSpace();
        if (end != qualified || !at('>')) return failElement("a mismatched end tag");
        ++m_pos;
        --m_depth;
        return node;
      }
      if (startsWith("<!--")) {
        const std::size_t end = m_text.find("-->", m_pos);
        if (end == std::string_view::npos) return failElement("an unterminated comment");
        m_pos = end + 3;
        continue;
      }
      if (startsWith("<![CDATA[")) {
        const std::size_t end = m_text.find("]]>", m_pos);
        if (end == std::string_view::npos) return failElement("an unterminated section");
        node.text.append(m_text.substr(m_pos + 9, end - m_pos - 9));
        m_pos = end + 3;
        continue;
      }
      if (at('<')) {
        std::optional<XmlNode> child = element();
        if (!child) return std::nullopt;
        node.children.push_back(std::move(*child));
        continue;
      }
      const std::size_t end = m_text.find('<', m_pos);
      const std::size_t stop = end == std::string_view::npos ? m_text.size() : end;
      if (!decode(m_text.substr(m_pos, stop - m_pos), node.text))
        return failElement("a bad entity");
      m_pos = stop;
    }
  }

  std::optional<XmlNode> failElement(const char* why) {
    if (m_error.empty()) m_error = why;
    return std::nullopt;
  }

  std::string_view m_text;
  std::size_t m_pos = 0;
  int m_depth = 0;
  std::string m_error;
};

}  // namespace

const std::string* XmlNode::Attribute(std::string_view attributeName) const {
  for (const auto& [key, value] : attributes)
    if (key == attributeName) return &value;
  return nullptr;
}

const XmlNode* XmlNode::Child(std::string_view childName) const {
  for (const XmlNode& child : children)
    if (child.name == childName) return &child;
  return nullptr;
}

std::vector<const XmlNode*> XmlNode::Children(std::string_view childName) const {
  std::vector<const XmlNode*> found;
  for (const XmlNode& child : children)
    if (child.name == childName) found.push_back(&child);
  return found;
}

std::optional<std::string> XmlNode::Value(std::string_view valueName) const {
  for (const XmlNode& child : children) {
    if (child.name != "val") continue;
    const std::string* attribute = child.Attribute("name");
    if (attribute && *attribute == valueName) return child.text;
  }
  return std::nullopt;
}

const XmlNode* XmlNode::Named(std::string_view kind, std::string_view listName) const {
  for (const XmlNode& child : children) {
    if (child.name != kind) continue;
    const std::string* attribute = child.Attribute("name");
    if ((attribute ? *attribute : std::string()) == listName) return &child;
  }
  return nullptr;
}

std::optional<XmlNode> ParseXml(std::string_view document, std::string* error) {
  return Reader(document).Document(error);
}

std::string EscapeXml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

XValue XValue::Val(std::string name, std::string text) {
  return XValue{Kind::val, std::move(name), std::move(text), {}};
}
XValue XValue::Map(std::string name, std::vector<XValue> children) {
  return XValue{Kind::map, std::move(name), {}, std::move(children)};
}
XValue XValue::List(std::string name, std::vector<XValue> children) {
  return XValue{Kind::list, std::move(name), {}, std::move(children)};
}

void WriteValue(const XValue& value, std::string& out) {
  const char* tag = value.kind == XValue::Kind::val   ? "val"
                    : value.kind == XValue::Kind::map ? "map"
                                                      : "list";
  out += '<';
  out += tag;
  if (!value.name.empty()) out += " name=\"" + EscapeXml(value.name) + "\"";
  out += '>';
  if (value.kind == XValue::Kind::val) {
    out += EscapeXml(value.text);
  } else {
    // A map holds its values before its lists; a list its values before its maps.
    for (const XValue& child : value.children)
      if (child.kind == XValue::Kind::val) WriteValue(child, out);
    for (const XValue& child : value.children)
      if (child.kind != XValue::Kind::val) WriteValue(child, out);
  }
  out += "</";
  out += tag;
  out += '>';
}

std::string FunctionResult(const std::string& wireName, const std::string& rc,
                           const std::vector<XValue>& children) {
  std::string out = "<fn name=\"" + EscapeXml(wireName) + "\"";
  if (!rc.empty()) out += " rc=\"" + EscapeXml(rc) + "\"";
  out += '>';
  for (const XValue& child : children)
    WriteValue(child, out);
  out += "</fn>";
  return out;
}

std::string ReplyDocument(const std::vector<std::string>& functions) {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<x:response xmlns:x=\"urn:refloom-test:xrpc\" "
      "src=\"sync-test-service\">";
  for (const std::string& function : functions)
    out += function;
  out += "</x:response>";
  return out;
}

std::string ErrorElement(const std::string& code, const std::string& text) {
  return "<error code=\"" + EscapeXml(code) + "\">" + EscapeXml(text) + "</error>";
}

}  // namespace SyncTestService
