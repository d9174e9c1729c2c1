// The links service's texts: requests written and replies read, without the transport, so
// that the fuzz build holds them.
#include "app/references/FindFullText/FullTextLinksService.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>

#include "app/references/FindFullText/FullTextText.h"
#include "foundation/XML-Lite/CXMLTree.h"
#include "foundation/XML-Lite/XMLCore.h"
#include "pf/Url.h"

namespace FullTextLinksService {

namespace {

using Ovalith::_xml_node;

// Deeper replies are refused rather than walked.
constexpr int kMaxDepth = 200;

std::string lowered(std::string text) {
  // The cast keeps bytes above 127 from reaching tolower as negative values, for which its
  // behaviour is undefined.
  for (char& c : text)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// "SOAP-ENV:Body" gives "Body", so elements are matched whatever prefix the service chose, and
// their namespace is not checked. A null name gives an empty text.
std::string localName(const wchar_t* name) {
  std::string text = fulltext::ToUtf8(name ? name : L"");
  const std::size_t colon = text.rfind(':');
  return colon == std::string::npos ? text : text.substr(colon + 1);
}

// A parsed document: a document type is refused before the parser sees it, so no entity
// is declared and none is fetched.
struct ParsedXml {
  // Owns the nodes that root points at, so a ParsedXml has to live as long as any node taken from
  // it.
  std::unique_ptr<Ovalith::CXMLTree> tree;
  const _xml_node* root = nullptr;

  bool parse(const std::string& bytes) {
    // The search covers all the bytes in any letter case, so these characters are refused inside a
    // comment or a CDATA section too.
    if (bytes.empty() || lowered(bytes).find("<!doctype") != std::string::npos) return false;
    try {
      // Built in a local first: tree and root change only once the document has been read and has
      // a first node.
      auto parsed = std::make_unique<Ovalith::CXMLTree>(
          bytes.data(), bytes.size(), Ovalith::XML_OPT_DATA | Ovalith::XML_OPT_ATTRIBUTES);
      const auto first = parsed->begin(Ovalith::iter_all);
      if (first == parsed->end() || !first.iter().start) return false;
      root = first.iter().start;
      tree = std::move(parsed);
      return true;
    } catch (...) {
      // A document the tree cannot hold: no reply this can read.
      return false;
    }
  }
};

// A null node gives null, so calls can be nested without a check at each level, as
// EndpointFromDescription does. The first match wins.
const _xml_node* child(const _xml_node* node, const std::string& name) {
  for (const _xml_node* c = node ? node->firstChild : nullptr; c; c = c->next)
    if (c->kind == Ovalith::xml_element && localName(c->u.elem.name) == name) return c;
  return nullptr;
}

const _xml_node* firstElement(const _xml_node* node) {
  for (const _xml_node* c = node ? node->firstChild : nullptr; c; c = c->next)
    if (c->kind == Ovalith::xml_element) return c;
  return nullptr;
}

// A missing attribute and an empty one both give an empty text. Prefixes are dropped here too, so
// "xlink:href" answers to "href". The node must be an element.
std::string attribute(const _xml_node* node, const std::string& name) {
  const auto& elem = node->u.elem;
  for (int i = 0; i < elem.nattrs; ++i)
    if (localName(elem.attrs[i].name) == name)
      return fulltext::ToUtf8(elem.attrs[i].value ? elem.attrs[i].value : L"");
  return {};
}

// Appends the text of all levels below node in document order. Outer callers pass depth 0. On
// false, out may already hold part of the text.
bool textOf(const _xml_node* node, std::string& out, int depth) {
  if (depth > kMaxDepth) return false;
  for (const _xml_node* c = node->firstChild; c; c = c->next) {
    if (c->kind == Ovalith::xml_data) {
      if (c->u.data.text) out += fulltext::ToUtf8(c->u.data.text);
    } else if (!textOf(c, out, depth + 1)) {
      return false;
    }
  }
  return true;
}

// The content of an element written out again: elements by local name with their
// attributes, text escaped.
bool writeInner(const _xml_node* node, std::string& out, int depth) {
  // Covers what lies inside node, not its own tags. An element without content comes out as an
  // opening and a closing tag.
  if (depth > kMaxDepth) return false;
  for (const _xml_node* c = node->firstChild; c; c = c->next) {
    if (c->kind == Ovalith::xml_data) {
      if (c->u.data.text) fulltext::AppendXmlEscaped(out, fulltext::ToUtf8(c->u.data.text));
      continue;
    }
    const std::string name = localName(c->u.elem.name);
    out += '<';
    out += name;
    for (int i = 0; i < c->u.elem.nattrs; ++i) {
      out += ' ';
      out += localName(c->u.elem.attrs[i].name);
      out += "=\"";
      fulltext::AppendXmlEscaped(
          out, fulltext::ToUtf8(c->u.elem.attrs[i].value ? c->u.elem.attrs[i].value : L""));
      out += '"';
    }
    out += '>';
    if (!writeInner(c, out, depth + 1)) return false;
    out += "</" + name + ">";
  }
  return true;
}

// One well-formed element as a part: any XML declaration in front goes.
std::optional<std::string> xmlPart(const std::string& value) {
  std::string text = value;
  const std::size_t start = text.find_first_not_of(" \t\r\n");
  if (start == std::string::npos) return std::nullopt;
  text.erase(0, start);
  // A declaration may stand only at the very start of a document, and this text lands in the
  // middle of the envelope.
  if (text.rfind("<?xml", 0) == 0) {
    const std::size_t end = text.find("?>");
    if (end == std::string::npos) return std::nullopt;
    text.erase(0, end + 2);
  }
  // Parsed only as a check: the text itself goes into the envelope, just as the trimming above
  // left it.
  ParsedXml parsed;
  if (!parsed.parse(text)) return std::nullopt;
  return text;
}

}  // namespace

// Wraps everything from the first records tag to the end in an xml element; what stands in front,
// such as an XML declaration, stays outside. The tag is searched for without attributes. On false
// the text is unchanged.
bool AddHvxmlRoot(std::string& text) {
  const std::size_t at = text.find("<records>");
  if (at == std::string::npos) return false;
  text.insert(at, "<xml>");
  text += "</xml>";
  return true;
}

// Puts the parts, in the order given, inside one element named after the operation. Operation and
// part names are written unescaped, so they have to be valid element names. On false the envelope
// is left half written and must not be sent.
bool MakeEnvelope(const std::string& operation, const std::vector<Part>& parts,
                  std::string& envelope) {
  envelope =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
      "xmlns:SOAP-ENC=\"http://schemas.xmlsoap.org/soap/encoding/\" "
      "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
      "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns:ns1=\"";
  envelope += kNamespace;
  envelope +=
      "\"><SOAP-ENV:Body "
      "SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><ns1:" +
      operation + ">";
  for (const Part& part : parts) {
    envelope += "<" + part.name + ">";
    // An xml part goes in as markup and has to parse on its own; any other value is escaped and
    // arrives as text.
    if (part.xml) {
      const std::optional<std::string> fragment = xmlPart(part.value);
      if (!fragment) return false;
      envelope += *fragment;
    } else {
      fulltext::AppendXmlEscaped(envelope, part.value);
    }
    envelope += "</" + part.name + ">";
  }
  envelope += "</ns1:" + operation + "></SOAP-ENV:Body></SOAP-ENV:Envelope>";
  return true;
}

// True says only that an envelope with a body was read. The caller still has to look at
// reply.fault, and a body without an element gives an empty reply.
bool ReadEnvelope(const std::string& bodyText, Reply& reply) {
  reply = Reply();
  ParsedXml parsed;
  if (!parsed.parse(bodyText) || localName(parsed.root->u.elem.name) != "Envelope") return false;
  const _xml_node* body = child(parsed.root, "Body");
  if (!body) return false;
  const _xml_node* response = firstElement(body);
  if (!response) return true;
  if (localName(response->u.elem.name) == "Fault") {
    reply.fault = true;
    if (const _xml_node* code = child(response, "faultcode")) textOf(code, reply.faultCode, 0);
    return true;
  }
  // The response element's name is not compared with the operation. Each child is kept twice, as
  // markup and as plain text; of two children with the same name, the later replaces the earlier.
  for (const _xml_node* part = response->firstChild; part; part = part->next) {
    if (part->kind != Ovalith::xml_element) continue;
    const std::string name = localName(part->u.elem.name);
    std::string xml, text;
    if (!writeInner(part, xml, 0) || !textOf(part, text, 0)) return false;
    reply.xml[name] = std::move(xml);
    reply.text[name] = std::move(text);
  }
  return true;
}

// Plain HTTP is accepted only towards the machine itself, since elsewhere the request would cross
// the network unencrypted. The IPv6 form may come with or without brackets.
bool IsPermittedEndpoint(const std::string& url) {
  const std::optional<pf::Url> parsed = pf::Url::parse(url);
  if (!parsed || parsed->hostName().empty()) return false;
  if (parsed->scheme() == "https") return true;
  if (parsed->scheme() != "http") return false;
  const std::string host = lowered(parsed->hostName());
  return host == "127.0.0.1" || host == "localhost" || host == "::1" || host == "[::1]";
}

// Three outcomes: false for text that does not parse, true with hasLinks false for a document with
// another root, and true with hasLinks set for a links document, even when it lists nothing.
bool ReadLinksReply(const std::string& text, std::vector<Link>& links, bool& hasLinks) {
  links.clear();
  hasLinks = false;
  ParsedXml parsed;
  if (!parsed.parse(text)) return false;
  if (localName(parsed.root->u.elem.name) != "links") return true;
  hasLinks = true;
  for (const _xml_node* record = parsed.root->firstChild; record; record = record->next) {
    if (record->kind != Ovalith::xml_element || localName(record->u.elem.name) != "record")
      continue;
    for (const _xml_node* link = record->firstChild; link; link = link->next) {
      if (link->kind != Ovalith::xml_element || localName(link->u.elem.name) != "link") continue;
      // A missing attribute becomes an empty string; the link is listed all the same.
      links.push_back({attribute(link, "class"), attribute(link, "type"), attribute(link, "href")});
    }
  }
  return true;
}

// Removes one level of escaping by letting the parser resolve the entities, so a doubly escaped
// reply comes out escaped once. On false the reply is unchanged.
bool UnescapeReply(std::string& reply) {
  if (reply.rfind("&lt;", 0) != 0) return false;
  ParsedXml parsed;
  std::string text;
  // The wrapper supplies the root element the parser needs, as an escaped reply is mere text.
  if (!parsed.parse("<xml>" + reply + "</xml>") || !textOf(parsed.root, text, 0)) return false;
  reply = std::move(text);
  return true;
}

std::string EndpointFromDescription(const std::string& description) {
  ParsedXml parsed;
  if (!parsed.parse(description) || localName(parsed.root->u.elem.name) != "definitions") return {};
  // Takes the first service, its first port and that port's first address; a level that is absent
  // ends in null. The location is not judged here: Call refuses one that IsPermittedEndpoint
  // rejects.
  const _xml_node* address = child(child(child(parsed.root, "service"), "port"), "address");
  if (!address) return {};
  std::string location = attribute(address, "location");
  const std::size_t first = location.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  // Both ends count: for " ab " the first is 1 and the last is 2, so 2 characters are kept.
  location = location.substr(first, location.find_last_not_of(" \t\r\n") - first + 1);
  return location;
}

// Wants exactly one signature element directly under an xml root. None, a second one or an empty
// one all give an empty text, so a caller cannot tell these apart.
std::string SignaturesFromReply(const std::string& reply) {
  ParsedXml parsed;
  if (!parsed.parse(reply) || localName(parsed.root->u.elem.name) != "xml") return {};
  const _xml_node* found = nullptr;
  for (const _xml_node* c = parsed.root->firstChild; c; c = c->next) {
    if (c->kind != Ovalith::xml_element || localName(c->u.elem.name) != "signature") continue;
    if (found) return {};
    found = c;
  }
  std::string text;
  if (!found || !textOf(found, text, 0)) return {};
  return text;
}

}  // namespace FullTextLinksService
