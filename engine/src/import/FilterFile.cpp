/*
 * Turns the XML of a filter or connection file into a FilterDocument and back. Reading runs expat
 * over the whole text; its callbacks share one Reader, which tracks the depth and whether a known
 * setting or a foreign element is open, and hands each finished one to the document. An element
 * whose name or attributes do not fit takes the foreign path, so it is kept as text instead of
 * failing the read. Reading from a path adds the size cap and puts the file name in errors; saving
 * builds the whole text first, then hands it over in one write.
 */
#include "engine/src/import/FilterFile.h"

#include <expat.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <fstream>
#include <memory>
#include <tuple>
#include <vector>

#include "engine/src/import/FilterParamTable.h"
#include "engine/src/storage/TextCodec.h"
#include "pf/FileInfo.h"
#include "pf/FileOps.h"
#include "pf/String.h"
#include "pf/XmlEscaping.h"

namespace OZ::Import {

using Store::Status;
using Store::TextCodec;

namespace {

// Expat can be built with one-byte characters holding UTF-8 or wider ones holding UTF-16, so the
// size of XML_Char picks the branch. A failed UTF-16 conversion gives an empty string.
std::wstring wideFromXml(const XML_Char* s, std::size_t n) {
  if constexpr (sizeof(XML_Char) == 1) {
    return TextCodec::toWide(std::string_view(reinterpret_cast<const char*>(s), n));
  } else {
    return pf::String::fromUtf16(reinterpret_cast<const char16_t*>(s), n)
        .wide()
        .value_or(std::wstring());
  }
}

std::wstring wideFromXml(const XML_Char* s) {
  std::size_t n = 0;
  while (s && s[n])
    ++n;
  return wideFromXml(s, n);
}

std::string utf8FromXml(const XML_Char* s) {
  return TextCodec::toUtf8(wideFromXml(s));
}

// The whole text must be one decimal int32. "12a" fails because parsing stops before the end,
// "2147483648" because it overflows, and " 5" or "+5" because from_chars takes neither a leading
// space nor a plus sign.
std::optional<std::int32_t> number(const std::string& text) {
  std::int32_t out = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  if (ec != std::errc() || text.empty() || end != text.data() + text.size()) return std::nullopt;
  return out;
}

void escape(std::string& out, std::wstring_view text) {
  pf::appendXmlEscaped(out, TextCodec::toUtf8(text), pf::XmlApostrophe::kLiteral);
}

// State of one parse. inSetting and inForeign are not set together: one is raised when an element
// opens at depth 2 and lowered when that element closes, and nothing deeper raises either.
struct Reader {
  FilterDocument* doc = nullptr;
  int depth = 0;  // the root is at 1, settings at 2
  bool rootSeen = false;
  std::string error;
  std::size_t settings = 0;
  // The setting being read (at depth 2); markup inside it is passed over.
  bool inSetting = false;
  ParamKey key;
  std::wstring text;
  // The foreign element being copied (from depth 2 down), as canonical XML.
  bool inForeign = false;
  std::string foreign;
  // Text since the last tag, converted once whole (a pair of surrogates may come split).
  std::basic_string<XML_Char> pending;

  // Both tag callbacks call this before they change the depth, so the text still belongs to the
  // element around it. If a setting holds "a", then a nested element with "x", then "c", the
  // pieces arrive at depths 2, 3 and 2, and the setting's text becomes "ac". Text directly under
  // the root, such as indentation, is dropped.
  void flush() {
    if (pending.empty()) return;
    const std::wstring piece = wideFromXml(pending.data(), pending.size());
    pending.clear();
    if (inSetting && depth == 2)
      text += piece;
    else if (inForeign)
      escape(foreign, piece);
  }
};

std::string attribute(const XML_Char** atts, const char* name) {
  for (int i = 0; atts[i]; i += 2)
    if (utf8FromXml(atts[i]) == name) return utf8FromXml(atts[i + 1]);
  // A missing attribute looks like an empty one; number() refuses both, so callers need no
  // separate check for presence.
  return {};
}

// Expat passes names and values in turn, ended by a null. An extra attribute makes keyOf refuse
// the element, which is then kept as foreign; otherwise the attribute would be lost when the file
// is written again.
bool hasOnly(const XML_Char** atts, std::initializer_list<const char*> names) {
  for (int i = 0; atts[i]; i += 2) {
    const std::string a = utf8FromXml(atts[i]);
    if (std::none_of(names.begin(), names.end(), [&](const char* n) { return a == n; }))
      return false;
  }
  return true;
}

// The key of a known element, when its attributes fit its kind.
std::optional<ParamKey> keyOf(const std::string& name, const XML_Char** atts) {
  // This form is also accepted for an id that has its own element, because write() falls back to
  // it when such an id has a modifier its element cannot express.
  if (name == "param") {
    if (!hasOnly(atts, {"id", "modifier"})) return std::nullopt;
    auto id = number(attribute(atts, "id"));
    auto modifier = number(attribute(atts, "modifier"));
    if (!id || !modifier || FilterParamTable::isDerived(*id)) return std::nullopt;
    return ParamKey{*id, *modifier};
  }
  const FilterParamInfo* info = FilterParamTable::byElement(name);
  if (!info) return std::nullopt;
  switch (info->modifier) {
    case ModifierKind::kNone:
      if (!hasOnly(atts, {})) return std::nullopt;
      return ParamKey{info->id, 0};
    case ModifierKind::kIndex: {
      if (!hasOnly(atts, {"index"})) return std::nullopt;
      auto index = number(attribute(atts, "index"));
      // Index 32767 is accepted; 32768 gives no key, and the element is carried along as foreign.
      if (!index || *index < 0 || *index > FilterFile::kMaxIndex) return std::nullopt;
      return ParamKey{info->id, *index};
    }
    case ModifierKind::kField: {
      if (!hasOnly(atts, {"field"})) return std::nullopt;
      auto field = number(attribute(atts, "field"));
      if (!field) return std::nullopt;
      return ParamKey{info->id, *field};
    }
    case ModifierKind::kTypedIndex: {
      if (!hasOnly(atts, {"type", "index"})) return std::nullopt;
      auto type = number(attribute(atts, "type"));
      auto index = number(attribute(atts, "index"));
      // The bounds let both numbers share one int32 without overlap or overflow: the largest pair,
      // index 32767 and type 65535, packs to 2147483647. A larger type would spill into the index
      // bits.
      if (!type || !index || *type < 0 || *type > 0xFFFF || *index < 0 ||
          *index > FilterFile::kMaxIndex)
        return std::nullopt;
      return ParamKey{info->id, FilterParam::typedIndex(*index, *type)};
    }
  }
  return std::nullopt;
}

// The closing tag is added by onEnd, so an element that was empty in the source comes out as a
// start and end tag pair. Attribute values arrive from expat already unescaped and must be escaped
// again.
void appendForeignStart(std::string& out, const std::string& name, const XML_Char** atts) {
  out += "<" + name;
  for (int i = 0; atts[i]; i += 2) {
    out += " " + utf8FromXml(atts[i]) + "=\"";
    escape(out, wideFromXml(atts[i + 1]));
    out += "\"";
  }
  out += ">";
}

void XMLCALL onStart(void* data, const XML_Char* rawName, const XML_Char** atts) {
  auto& r = *static_cast<Reader*>(data);
  r.flush();
  ++r.depth;
  const std::string name = utf8FromXml(rawName);
  if (r.depth == 1) {
    r.rootSeen = true;
    if (name == "filter" || name == "connection") {
      *r.doc = FilterDocument(name == "filter" ? FilterDocument::Kind::kFilter
                                               : FilterDocument::Kind::kConnection);
      // A missing or malformed version is not an error; the document keeps the one it was
      // constructed with.
      if (auto version = number(attribute(atts, "format"))) r.doc->setFormatVersion(*version);
    } else {
      r.error = "The file is not an import filter or connection file.";
    }
    return;
  }
  // Setting an error does not stop expat. Later callbacks keep the depth right but do no more work
  // on elements, so the first error is the one reported.
  if (!r.error.empty() || r.inSetting) return;
  if (r.depth > FilterFile::kMaxDepth) {
    r.error = "The file's elements are nested deeper than a filter's ever are.";
    return;
  }
  if (r.inForeign) {
    appendForeignStart(r.foreign, name, atts);
    return;
  }
  // Reached for direct children of the root alone, so known and foreign elements share one limit
  // and the contents of a foreign element do not count. The 100001st child is refused.
  if (++r.settings > FilterFile::kMaxSettings) {
    r.error = "The file holds more settings than a filter ever does.";
    return;
  }
  if (auto key = keyOf(name, atts)) {
    r.inSetting = true;
    r.key = *key;
    r.text.clear();
  } else {
    r.inForeign = true;
    r.foreign.clear();
    appendForeignStart(r.foreign, name, atts);
  }
}

void XMLCALL onText(void* data, const XML_Char* s, int len) {
  auto& r = *static_cast<Reader*>(data);
  if (len > 0) r.pending.append(s, static_cast<std::size_t>(len));
}

void XMLCALL onEnd(void* data, const XML_Char* rawName) {
  auto& r = *static_cast<Reader*>(data);
  r.flush();
  // The local copy is the depth of the element being closed, while the reader already stands at
  // its parent. The root closes at 1 and has nothing to store.
  const int depth = r.depth--;
  if (!r.error.empty() || depth < 2) return;
  if (r.inForeign) {
    r.foreign += "</" + utf8FromXml(rawName) + ">";
    // Deeper end tags only extend the copied text; the element is handed over when its outermost
    // tag closes. The moved-from string is cleared before its next use.
    if (depth == 2) {
      r.doc->foreignElements().push_back(std::move(r.foreign));
      r.inForeign = false;
    }
    return;
  }
  if (r.inSetting && depth == 2) {
    r.doc->set(r.key.id, r.key.modifier, r.text);
    r.inSetting = false;
  }
}

// Where a setting goes in a written file.
std::tuple<int, std::int32_t, std::int32_t, std::int32_t> orderOf(const ParamKey& key) {
  const FilterParamInfo* info = FilterParamTable::byId(key.id);
  if (!info) return {1000, key.id, key.modifier, 0};
  if (info->modifier == ModifierKind::kTypedIndex)
    return {info->rank, key.modifier & 0xFFFF, key.modifier >> 16, key.id};
  return {info->rank, key.modifier, key.id, 0};
}

}  // namespace

// Fills a local document and moves it to the caller at the very end, so a failed parse leaves the
// caller's document as it was.
Status FilterFile::parse(std::string_view bytes, FilterDocument& out) {
  FilterDocument doc;
  Reader reader;
  reader.doc = &doc;
  // Declared after the reader, so the parser, which holds a raw pointer to it, is destroyed first.
  std::unique_ptr<std::remove_pointer_t<XML_Parser>, decltype(&XML_ParserFree)> parser(
      XML_ParserCreate(nullptr), &XML_ParserFree);
  if (!parser) return Status::error(HVServices::kErrMemory, "Out of memory.");
  XML_SetUserData(parser.get(), &reader);
  XML_SetElementHandler(parser.get(), onStart, onEnd);
  XML_SetCharacterDataHandler(parser.get(), onText);
  // A filter file never names outside files.
  XML_SetParamEntityParsing(parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);
  if (bytes.size() > kMaxFileBytes)
    return Status::error(HVServices::kErrMemory,
                         "The filter file is longer than a filter ever is (" +
                             std::to_string(kMaxFileBytes >> 20) + " MB at most).");
  // The size check above must come first: it keeps the length within int for the cast. The final
  // flag tells expat that no more input follows, so an unclosed element is reported as an error.
  const auto rc = XML_Parse(parser.get(), bytes.data(), static_cast<int>(bytes.size()), XML_TRUE);
  if (rc != XML_STATUS_OK)
    return Status::error(HVServices::kErrMemory,
                         std::string("The filter file cannot be read: ") +
                             XML_ErrorString(XML_GetErrorCode(parser.get())) + " (line " +
                             std::to_string(XML_GetCurrentLineNumber(parser.get())) + ").");
  if (!reader.error.empty()) return Status::error(HVServices::kErrMemory, reader.error);
  if (!reader.rootSeen) return Status::error(HVServices::kErrMemory, "The filter file is empty.");
  out = std::move(doc);
  return Status::ok();
}

Status FilterFile::read(const std::filesystem::path& path, FilterDocument& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return Status::error(HVServices::kErrNoProperty,
                         "The filter file " + path.string() + " cannot be opened.");
  // Read no further than the limit: one byte past it is enough to refuse the file.
  std::string bytes(kMaxFileBytes + 1, '\0');
  // A file shorter than the buffer sets the stream's fail bit, which is expected here; gcount
  // gives the real length, and the resize cuts off the zero padding that would otherwise reach the
  // parser.
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  Status status = parse(bytes, out);
  if (!status)
    return Status::error(status.code(), status.message() + " (" + path.filename().string() + ")");
  out.setPath(path);
  return status;
}

std::string FilterFile::write(const FilterDocument& document) {
  // Holds pointers to the document's values, not copies, so they must stay valid until the loop
  // below has written them. The password setting is filtered out while the list is built.
  std::vector<std::pair<ParamKey, const std::wstring*>> settings;
  for (const auto& [key, value] : document.values())
    if (key.id != FilterParam::kPassword) settings.emplace_back(key, &value);
  std::stable_sort(settings.begin(), settings.end(), [](const auto& a, const auto& b) {
    return orderOf(a.first) < orderOf(b.first);
  });

  // A document from a later format keeps its higher number, as its foreign elements are written
  // back too; a lower one is raised to the current version.
  const int version = std::max(document.formatVersion(), FilterDocument::kFormatVersion);
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out +=
      std::string("<") + document.rootElement() + " format=\"" + std::to_string(version) + "\">\n";
  for (const auto& [key, value] : settings) {
    const FilterParamInfo* info = FilterParamTable::byId(key.id);
    std::string name;
    std::string attributes;
    if (!info) {
      name = "param";
      attributes = " id=\"" + std::to_string(key.id) + "\" modifier=\"" +
                   std::to_string(key.modifier) + "\"";
    } else {
      name = info->element;
      switch (info->modifier) {
        case ModifierKind::kNone:
          // The plain element has no attribute for a modifier, so a nonzero one would be lost and
          // read back as 0. The generic form keeps both numbers.
          if (key.modifier != 0) {
            name = "param";
            attributes = " id=\"" + std::to_string(key.id) + "\" modifier=\"" +
                         std::to_string(key.modifier) + "\"";
          }
          break;
        case ModifierKind::kIndex:
          attributes = " index=\"" + std::to_string(key.modifier) + "\"";
          break;
        case ModifierKind::kField:
          attributes = " field=\"" + std::to_string(key.modifier) + "\"";
          break;
        case ModifierKind::kTypedIndex:
          // Undoes typedIndex(): 196625 is 3 * 65536 + 17, written as type 17 and index 3.
          attributes = " type=\"" + std::to_string(key.modifier & 0xFFFF) + "\" index=\"" +
                       std::to_string(key.modifier >> 16) + "\"";
          break;
      }
    }
    out += "  <" + name + attributes + ">";
    escape(out, *value);
    out += "</" + name + ">\n";
  }
  for (const std::string& foreign : document.foreignElements())
    out += "  " + foreign + "\n";
  out += std::string("</") + document.rootElement() + ">\n";
  return out;
}

Status FilterFile::save(const FilterDocument& document, const std::filesystem::path& path) {
  const std::string bytes = write(document);
  // A nonzero result is an errno value, which strerror puts into words. The type code is set after
  // the write succeeds, and its result is ignored, so a file that cannot be stamped still counts
  // as saved.
  if (int err = pf::FileOps::current().writeAtomically(path.string(), bytes))
    return Status::error(HVServices::kErrWritePermission,
                         "The file " + path.string() +
                             " cannot be written: " + std::string(std::strerror(err)) + ".");
  (void)pf::FileInfo::setTypeCode(path.string(), document.kind() == FilterDocument::Kind::kFilter
                                                     ? kFilterTypeCode
                                                     : kConnectionTypeCode);
  return Status::ok();
}

}  // namespace OZ::Import
