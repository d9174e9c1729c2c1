// Building a document from expat's events, and reading the document's files.

#include <expat.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

#include "foundation/XML-Lite/WideFileOpen.h"
#include "foundation/XML-Lite/XMLCore.h"
#include "pf/Utf16.h"
#include "pf/XmlEscaping.h"

static_assert(sizeof(XML_Char) == 2, "the reader needs the 16-bit expat build (XML_UNICODE)");

namespace Ovalith {

namespace {

// Records the first failed allocation and stops the parser for good, since XML_FALSE makes the
// stop final. Expat may still deliver a few events after a stop, which is why the handlers test
// outOfMemory before they do anything else.
void fail(_xml_doc* doc) {
  if (!doc->outOfMemory) {
    doc->outOfMemory = true;
    if (doc->parser) XML_StopParser(doc->parser, XML_FALSE);
  }
}

// Decodes UTF-16 units into out, which has room for count characters; returns the
// number written. A surrogate pair becomes one character; a lone surrogate, which
// expat never hands out, becomes U+FFFD.
std::size_t decodeUnits(const XML_Char* units, std::size_t count, wchar_t* out) {
  const std::u16string_view text(reinterpret_cast<const char16_t*>(units), count);
  std::size_t n = 0;
  for (std::size_t i = 0; i < count;) {
    const pf::DecodedCharacter d = pf::decodeUtf16(text, i);
    out[n++] = static_cast<wchar_t>(d.c);
    // A surrogate pair advances i by two units but n by one, so n never exceeds count: the units
    // D83D DE00 fill a single character.
    i += d.length;
  }
  return n;
}

// Widens UTF-16 units into zero-terminated wide text in the pool.
wchar_t* _convert_UCS2_to_UCS4(MemPool* pool, const XML_Char* units, std::size_t count,
                               std::size_t* length) {
  // Keeps (count + 1) * sizeof(wchar_t) from wrapping round to a small size, which would let the
  // decoder write past the allocation.
  if (count >= (static_cast<std::size_t>(-1) / sizeof(wchar_t)) - 1) return nullptr;
  // Sized by units, which is an upper bound on the characters; text with surrogate pairs leaves
  // unused zeroes at the end.
  auto* out = static_cast<wchar_t*>(mpAllocNull(pool, (count + 1) * sizeof(wchar_t)));
  if (!out) return nullptr;
  std::size_t n = decodeUnits(units, count, out);
  out[n] = 0;
  if (length) *length = n;
  return out;
}

std::size_t unitLength(const XML_Char* s) {
  std::size_t n = 0;
  while (s[n])
    ++n;
  return n;
}

// A name as reported with namespace triplets ("uri^local^prefix") becomes
// "prefix:local", "uri^local" becomes "local", a plain name stays as it is.
const wchar_t* reformat_name_string(MemPool* pool, const XML_Char* name) {
  std::size_t len = unitLength(name);
  const XML_Char* parts[3] = {name, nullptr, nullptr};
  std::size_t lens[3] = {len, 0, 0};
  int count = 1;
  // Each separator cuts the previous part short and gives the new part the rest of the name for
  // the time being. "urn:a^item^x" is split into "urn:a", "item" and "x", and comes out as
  // "x:item". The scan ends at the third part.
  for (std::size_t i = 0; i < len && count < 3; ++i) {
    if (name[i] == u'^') {
      lens[count - 1] = static_cast<std::size_t>(name + i - parts[count - 1]);
      parts[count] = name + i + 1;
      lens[count] = static_cast<std::size_t>(name + len - parts[count]);
      ++count;
    }
  }
  if (count == 1) return _convert_UCS2_to_UCS4(pool, name, len, nullptr);
  if (count == 2) return _convert_UCS2_to_UCS4(pool, parts[1], lens[1], nullptr);
  std::size_t localLen = 0;
  std::size_t prefixLen = 0;
  const wchar_t* local = _convert_UCS2_to_UCS4(pool, parts[1], lens[1], &localLen);
  const wchar_t* prefix = _convert_UCS2_to_UCS4(pool, parts[2], lens[2], &prefixLen);
  if (!local || !prefix) return nullptr;
  // The two extra characters are the colon and the terminator: "x:item" takes 1 + 4 + 2 = 7. The
  // separate copies of prefix and local name stay in the pool until the document is destroyed.
  auto* out =
      static_cast<wchar_t*>(mpAllocNull(pool, (prefixLen + localLen + 2) * sizeof(wchar_t)));
  if (!out) return nullptr;
  std::wmemcpy(out, prefix, prefixLen);
  out[prefixLen] = L':';
  std::wmemcpy(out + prefixLen + 1, local, localLen);
  out[prefixLen + 1 + localLen] = 0;
  return out;
}

void report(const char* format, const wchar_t* a, const wchar_t* b = nullptr) {
  // A null first argument prints as an empty name, so callers may pass on a path they were given
  // without testing it.
  std::string first = stringFromWstring(a ? a : L"");
  if (b) {
    std::string second = stringFromWstring(b);
    std::fprintf(stderr, format, first.c_str(), second.c_str());
  } else {
    std::fprintf(stderr, format, first.c_str());
  }
}

// Interns an element or attribute name; the id is handed out on first sight.
int internName(HashTable* table, int* lastId, const wchar_t* name) {
  // Ids start at 1, which leaves 0 free to mean both "entry not numbered yet" and, as a return
  // value, "no memory". Elements and attributes have separate tables and counters, so their ids
  // must not be compared with each other.
  auto* entry = lookupEntry<_xml_name_entry>(table, name, true);
  if (!entry) return 0;
  if (entry->id == 0) entry->id = ++*lastId;
  return entry->id;
}

// Keeping lastChild up to date makes an append constant-time and keeps siblings in document order,
// on which the iterators depend.
void appendChild(_xml_node* parent, _xml_node* node) {
  node->parent = parent;
  if (parent->lastChild)
    parent->lastChild->next = node;
  else
    parent->firstChild = node;
  parent->lastChild = node;
}

bool storeAttributes(_xml_doc* doc, _xml_node* node, const XML_Char** atts) {
  int count = 0;
  // Expat passes names and values alternately, ended by a null name: name, value, name, value,
  // null gives a count of 2.
  while (atts[2 * count])
    ++count;
  if (count == 0) return true;
  auto* attrs = static_cast<_xml_attr*>(mpAllocNull(doc->pool, sizeof(_xml_attr) * count));
  if (!attrs) return false;
  node->u.elem.attrs = attrs;
  node->u.elem.nattrs = count;
  for (int i = 0; i < count; ++i) {
    _xml_attr& attr = attrs[i];
    attr.name = reformat_name_string(doc->pool, atts[2 * i]);
    attr.value =
        _convert_UCS2_to_UCS4(doc->pool, atts[2 * i + 1], unitLength(atts[2 * i + 1]), nullptr);
    if (!attr.name || !attr.value) return false;
    attr.id = internName(&doc->attrNames, &doc->lastAttrId, attr.name);
    if (attr.id == 0) return false;
    // Without the option the attributes are still stored, but "id" and "idref" get no special
    // handling.
    if (!(doc->options & XML_OPT_IDS)) continue;
    if (std::wcscmp(attr.name, L"id") == 0) {
      node->u.elem.id = attr.value;
      auto* entry = lookupEntry<_xml_id_entry>(&doc->ids, attr.value, true);
      if (!entry) return false;
      // The first element with a given id keeps it. A later duplicate still stores its own id
      // value, but references go on leading to the first element.
      if (entry->elem) {
        report("ID '%s' multiply defined\n", attr.value);
      } else {
        entry->elem = node;
        ++doc->idCount;
      }
    } else if (std::wcscmp(attr.name, L"idref") == 0) {
      node->u.elem.idref = attr.value;
      auto* entry = lookupEntry<_xml_id_entry>(&doc->ids, attr.value, true);
      if (!entry) return false;
      // A reference to an element already seen is linked at once. For a forward reference the
      // lookup leaves an entry without an element, which is filled in when the id turns up;
      // _find_idrefs then links the node after the parse.
      if (entry->elem) {
        node->u.elem.idrefTarget = entry->elem;
        ++entry->resolved;
      }
    }
  }
  return true;
}

// Builds the element completely before linking it into the tree, so a failed allocation leaves no
// partial node among the children. doc->current marks the place in the tree: it is the open
// element, or the latest piece of text directly inside it.
void XMLCALL _start(void* userData, const XML_Char* name, const XML_Char** atts) {
  auto* doc = static_cast<_xml_doc*>(userData);
  if (doc->outOfMemory) return;
  auto* node = static_cast<_xml_node*>(mpAllocNull(doc->pool, sizeof(_xml_node)));
  if (!node) return fail(doc);
  node->kind = xml_element;
  node->doc = doc;
  node->u.elem.name = reformat_name_string(doc->pool, name);
  if (!node->u.elem.name) return fail(doc);
  node->u.elem.nameId = internName(&doc->elemNames, &doc->lastNameId, node->u.elem.name);
  if (node->u.elem.nameId == 0) return fail(doc);
  if ((doc->options & XML_OPT_ATTRIBUTES) && !storeAttributes(doc, node, atts)) return fail(doc);
  node->byteIndex = XML_GetCurrentByteIndex(doc->parser);
  node->line = XML_GetCurrentLineNumber(doc->parser);
  if (!doc->root) {
    doc->root = node;
    // No element is open yet, so current is null and the root gets no parent.
    node->parent = doc->current;
  } else {
    _xml_node* parent = doc->current;
    // Text nodes have no children, so an element that follows text belongs to the text's parent.
    // In <a>x<b/></a>, current is the "x" node when b starts, and b is appended to a.
    if (parent && parent->kind == xml_data) parent = parent->parent;
    if (!parent) return fail(doc);
    appendChild(parent, node);
  }
  doc->current = node;
}

void XMLCALL _end(void* userData, const XML_Char*) {
  auto* doc = static_cast<_xml_doc*>(userData);
  _xml_node* current = doc->current;
  if (doc->outOfMemory || !current) return;
  // Text directly before the end tag leaves current on a data node, so one step reaches the
  // element being closed and the next its parent. For <a>x</a> current goes from "x" to a to null;
  // with null, _data ignores whatever follows the root.
  if (current->kind == xml_data) current = current->parent;
  doc->current = current ? current->parent : nullptr;
}

// Expat may deliver one run of text in several calls, and each call becomes a node of its own. The
// pieces are not joined; a reader recognises them by their common byteIndex.
void XMLCALL _data(void* userData, const XML_Char* units, int count) {
  auto* doc = static_cast<_xml_doc*>(userData);
  if (doc->outOfMemory || !doc->current || count < 0) return;
  auto* node = static_cast<_xml_node*>(mpAllocNull(doc->pool, sizeof(_xml_node)));
  if (!node) return fail(doc);
  node->kind = xml_data;
  node->doc = doc;
  node->line = XML_GetCurrentLineNumber(doc->parser);
  std::size_t length = 0;
  // Expat reports a predefined entity or a character reference in a call of its own, so a markup
  // character that was escaped in the source arrives here with a count of 1. The stored length is
  // then that of the entity text, not 1.
  const char* entity = (doc->options & XML_OPT_ESCAPE_CHARS) && count == 1
                           ? pf::xmlMarkupEntity(static_cast<char32_t>(units[0]))
                           : nullptr;
  if (entity) {
    const std::wstring escaped(entity, entity + std::strlen(entity));
    node->u.data.text = mpAllocStr(doc->pool, escaped.c_str());
    length = escaped.size();
  } else {
    node->u.data.text =
        _convert_UCS2_to_UCS4(doc->pool, units, static_cast<std::size_t>(count), &length);
  }
  if (!node->u.data.text) return fail(doc);
  node->u.data.len = length + 1;
  _xml_node* current = doc->current;
  if (current->kind == xml_data) {
    // Another piece of the same run of text.
    node->byteIndex = current->byteIndex;
    node->parent = current->parent;
    // A data node in current is its parent's last child, so its next pointer is still free. If
    // "ab" and "c" arrive as two pieces, both carry the offset of "ab", while each has its own
    // line number.
    current->next = node;
    if (node->parent) node->parent->lastChild = node;
  } else {
    node->byteIndex = XML_GetCurrentByteIndex(doc->parser);
    appendChild(current, node);
  }
  doc->current = node;
}

// Feeds a file to a parser in blocks; false when the file could not be read.
bool feedFile(XML_Parser parser, std::FILE* file) {
  char buffer[kReadBlockSize];
  for (;;) {
    std::size_t n = std::fread(buffer, 1, sizeof buffer, file);
    // Tested before parsing, so a block cut short by a read error is not mistaken for the end of
    // the file.
    if (std::ferror(file)) return false;
    // A short block marks the end of input. A file of exactly 2048 bytes is fed as 1024, 1024 and
    // 0 bytes, and the empty block is what tells expat that the document is complete.
    bool final = n < sizeof buffer;
    // True here means only that reading worked; the caller finds the parse error through
    // XML_GetErrorCode.
    if (XML_Parse(parser, buffer, static_cast<int>(n), final) != XML_STATUS_OK) return true;
    if (final) return true;
  }
}

int XMLCALL _extrefs(XML_Parser parser, const XML_Char* context, const XML_Char*,
                     const XML_Char* systemId, const XML_Char*) {
  auto* doc = static_cast<_xml_doc*>(XML_GetUserData(parser));
  // Returning XML_STATUS_ERROR from this handler makes the outer parse fail as well, so an entity
  // that cannot be loaded fails the whole document.
  if (!systemId || doc->outOfMemory) return XML_STATUS_ERROR;
  std::wstring path(unitLength(systemId), L'\0');
  // The buffer was sized in units; surrogate pairs make the decoded path shorter, and the surplus
  // must go.
  path.resize(decodeUnits(systemId, path.size(), path.data()));
  std::FILE* file = _wfopen(path.c_str(), L"r");
  if (!file) {
    report("_extrefs: Can't open external file %s\n", path.c_str());
    return XML_STATUS_ERROR;
  }
  // The entity parser takes over the handlers and user data of the outer one, so its events build
  // nodes in the same document, at the current position.
  XML_Parser entityParser = XML_ExternalEntityParserCreate(parser, context, nullptr);
  if (!entityParser) {
    std::fclose(file);
    fail(doc);
    return XML_STATUS_ERROR;
  }
  XML_ParserStruct* outer = doc->parser;
  // The handlers ask doc->parser for positions, and fail stops it, so it must be the parser now
  // running. Inside an entity, line and byteIndex therefore count from the start of that entity's
  // file. The outer parser is put back before this one is freed.
  doc->parser = entityParser;
  bool read = feedFile(entityParser, file);
  bool ok = read && XML_GetErrorCode(entityParser) == XML_ERROR_NONE && !doc->outOfMemory;
  doc->parser = outer;
  XML_ParserFree(entityParser);
  std::fclose(file);
  return ok ? XML_STATUS_OK : XML_STATUS_ERROR;
}

XML_Parser _init_parser(_xml_doc* doc) {
  // The separator must be the character that reformat_name_string splits on, and the triplet
  // setting is what adds the prefix as a third part.
  XML_Parser parser = XML_ParserCreateNS(nullptr, u'^');
  if (!parser) return nullptr;
  XML_SetReturnNSTriplet(parser, 1);
  XML_SetUserData(parser, doc);
  XML_SetElementHandler(parser, _start, _end);
  if (doc->options & XML_OPT_DATA) XML_SetCharacterDataHandler(parser, _data);
  if (doc->options & XML_OPT_TRUSTED_EXT_REFS) {
    XML_SetExternalEntityRefHandler(parser, _extrefs);
    XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_ALWAYS);
  } else {
    XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
  }
  // The handlers read positions through this field, so it has to be set before the first
  // XML_Parse.
  doc->parser = parser;
  doc->outOfMemory = false;
  return parser;
}

// Links idrefs that point forward in the document.
void _find_idrefs(_xml_doc* doc) {
  _xml_iter iter;
  if (xmliter_create(doc->root, &iter, iter_elements) != 0) return;
  while (_xml_node* node = xmliter_next(&iter)) {
    _xml_elem_node& elem = node->u.elem;
    if (!elem.idref || elem.idrefTarget) continue;
    // All ids are known by now, so this lookup must not create entries; an entry without an
    // element means that the id was referenced but never defined.
    auto* entry = lookupEntry<_xml_id_entry>(&doc->ids, elem.idref, false);
    if (entry && entry->elem) {
      elem.idrefTarget = entry->elem;
    } else {
      std::string name = stringFromWstring(elem.name);
      std::string id = stringFromWstring(elem.id ? elem.id : L"");
      std::fprintf(stderr, "ID Mismatch found: %s => %s line %llu\n", name.c_str(), id.c_str(),
                   static_cast<unsigned long long>(node->line));
    }
  }
}

// The end of a parse: the code to report, with the parser freed.
int finishParse(_xml_doc* doc, XML_Parser parser, bool readFailed) {
  // The code must be read before the parser is freed. A stop caused by fail shows up in expat as
  // an aborted parse, so outOfMemory replaces it with the real reason, and it also takes
  // precedence over a read failure.
  int code = readFailed ? -1 : static_cast<int>(XML_GetErrorCode(parser));
  if (doc->outOfMemory) code = XML_ERROR_NO_MEMORY;
  XML_ParserFree(parser);
  doc->parser = nullptr;
  if (code == 0 && !doc->root) code = XML_ERROR_NO_ELEMENTS;
  if (code == 0) _find_idrefs(doc);
  return code;
}

}  // namespace

_xml_doc* xmltree_create(XML_OPTS options) {
  auto* doc = static_cast<_xml_doc*>(mpCreate(sizeof(_xml_doc), kDocBlockSize));
  if (!doc) return nullptr;
  hashTableInit(&doc->elemNames);
  hashTableInit(&doc->attrNames);
  hashTableInit(&doc->ids);
  doc->options = options;
  return doc;
}

void xmltree_destroy(_xml_doc* doc) {
  if (!doc) return;
  // The tables are fields of the record that mpDestroy frees, so they have to go first. Nodes,
  // names and attribute values vanish with the pool, and pointers to them must not be used
  // afterwards.
  hashTableDestroy(&doc->elemNames);
  hashTableDestroy(&doc->attrNames);
  hashTableDestroy(&doc->ids);
  mpDestroy(doc);
}

int xmltree_parsefile(const wchar_t* path, _xml_doc* doc) {
  if (!doc) return -1;
  // The file is opened before the document is checked, so a missing file gives -1 even when the
  // document already holds a tree.
  std::FILE* file = path ? _wfopen(path, L"r") : nullptr;
  if (!file) {
    report("Can't open XML input file %s\n", path);
    return -1;
  }
  // A document holds one tree; a second parse would have nowhere to go.
  if (doc->root) {
    std::fclose(file);
    return XML_ERROR_JUNK_AFTER_DOC_ELEMENT;
  }
  XML_Parser parser = _init_parser(doc);
  if (!parser) {
    std::fclose(file);
    return XML_ERROR_NO_MEMORY;
  }
  bool read = feedFile(parser, file);
  if (!read) report("Can't read XML input file %s\n", path);
  std::fclose(file);
  return finishParse(doc, parser, !read);
}

int xmltree_parsebuffer(const void* bytes, std::size_t length, _xml_doc* doc) {
  if (!doc) return -1;
  if (doc->root) return XML_ERROR_JUNK_AFTER_DOC_ELEMENT;
  // A null buffer counts as empty input, which ends in expat's error for a document without
  // elements.
  if (!bytes) length = 0;
  XML_Parser parser = _init_parser(doc);
  if (!parser) return XML_ERROR_NO_MEMORY;
  const char* p = static_cast<const char*>(bytes);
  constexpr std::size_t kChunk = 1u << 30;  // XML_Parse takes an int length
  // The comparison is strict, so the last piece is left for the final call below: 2.5 GiB goes in
  // as two chunks of 1 GiB and a final 0.5 GiB, and exactly 1 GiB as a single final call.
  while (length > kChunk) {
    if (XML_Parse(parser, p, static_cast<int>(kChunk), XML_FALSE) != XML_STATUS_OK) break;
    p += kChunk;
    length -= kChunk;
  }
  // After a failed chunk the final call is skipped, which leaves the first error in place for
  // finishParse.
  if (XML_GetErrorCode(parser) == XML_ERROR_NONE)
    XML_Parse(parser, p, static_cast<int>(length), XML_TRUE);
  return finishParse(doc, parser, false);
}

_xml_doc* xmltree_createfile(XML_OPTS options, const wchar_t* path) {
  _xml_doc* doc = xmltree_create(options);
  // Any nonzero code discards the document, and the caller sees only null. Code that needs the
  // reason must call xmltree_create and xmltree_parsefile itself.
  if (doc && xmltree_parsefile(path, doc) != 0) {
    xmltree_destroy(doc);
    return nullptr;
  }
  return doc;
}

_xml_doc* xmltree_createbuffer(XML_OPTS options, const void* bytes, std::size_t length) {
  _xml_doc* doc = xmltree_create(options);
  if (doc && xmltree_parsebuffer(bytes, length, doc) != 0) {
    xmltree_destroy(doc);
    return nullptr;
  }
  return doc;
}

}  // namespace Ovalith
