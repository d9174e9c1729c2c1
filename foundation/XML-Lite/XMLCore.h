#pragma once

// The lightweight XML reader: a read-only tree built from expat's events, dotted
// path queries over it, and iterations in eleven styles. Every node and string of
// a document lives in the document's memory pool.

#include <cstddef>
#include <cstdint>

#include "foundation/XML-Lite/HashTable.h"
#include "foundation/XML-Lite/MemPool.h"

struct XML_ParserStruct;

namespace Ovalith {

// Options of a document, a set of bits.
using XML_OPTS = unsigned int;
inline constexpr XML_OPTS XML_OPT_DATA = 0x01;        // character data becomes data nodes
inline constexpr XML_OPTS XML_OPT_ATTRIBUTES = 0x02;  // attributes are stored
inline constexpr XML_OPTS XML_OPT_IDS = 0x04;         // "id"/"idref" indexed and linked
// Accepted for callers that ask for external references, but alone it reads
// nothing: documents from files and peers never pull in local files.
inline constexpr XML_OPTS XML_OPT_EXT_REFS = 0x08;
inline constexpr XML_OPTS XML_OPT_ESCAPE_CHARS = 0x10;  // lone markup characters kept escaped
inline constexpr XML_OPTS XML_OPT_SLASH_PATHS = 0x20;   // CXMLTree queries use "/" between elements
// Reads external entities from files named by their system identifiers and parses
// parameter entities. Only for the application's own resources, never for data.
inline constexpr XML_OPTS XML_OPT_TRUSTED_EXT_REFS = 0x40;

enum XML_NODE_KIND : int { xml_element = 0, xml_data = 1 };

enum XML_ITER_STYLE : int {
  iter_all = 0,
  iter_siblings = 1,
  iter_children = 2,
  iter_elements = 3,
  iter_named_siblings = 4,
  iter_named_elements = 5,
  iter_named_children = 6,
  iter_ancestors = 7,
  iter_named_ancestors = 8,
  iter_data = 9,
  iter_data_children = 10,
};

struct _xml_doc;
struct _xml_node;

struct _xml_attr {
  const wchar_t* name;
  int id;  // attribute-name id, from 1
  const wchar_t* value;
};

struct _xml_elem_node {
  const wchar_t* name;
  int nameId;  // element-name id, from 1
  _xml_attr* attrs;
  int nattrs;
  const wchar_t* id;     // value of the "id" attribute
  const wchar_t* idref;  // value of the "idref" attribute
  _xml_node* idrefTarget;
};

struct _xml_data_node {
  const wchar_t* text;
  std::size_t len;  // length of the text plus one
};

struct _xml_node {
  XML_NODE_KIND kind;
  union {
    _xml_elem_node elem;
    _xml_data_node data;
  } u;
  std::uint64_t line;      // where the parser reported the node
  std::int64_t byteIndex;  // shared by every piece of one run of text
  _xml_node* parent;
  _xml_node* firstChild;
  _xml_node* lastChild;
  _xml_node* next;
  _xml_doc* doc;
};

struct _xml_name_entry : NAMED {
  int id;
};

struct _xml_id_entry : NAMED {
  int resolved;  // idrefs resolved during the parse
  _xml_node* elem;
};

struct _xml_doc {
  MemPool* pool;  // first field: the document is the pool's first allocation
  XML_OPTS options;
  _xml_node* root;
  _xml_node* current;
  HashTable elemNames;
  int lastNameId;
  HashTable attrNames;
  int lastAttrId;
  HashTable ids;
  int idCount;
  XML_ParserStruct* parser;  // only while parsing
  bool outOfMemory;          // an allocation failed during the parse
};

// One iteration: a plain record, copied by value.
struct _xml_iter {
  _xml_node* start;
  _xml_node* current;     // what the next step returns
  const wchar_t* filter;  // interned element name, or none
  int filterId;           // 0 for none
  XML_ITER_STYLE style;
};

// One query result.
struct _strlist {
  const wchar_t* text;  // none for an empty result
  std::int64_t byteIndex;
  std::size_t len;
  _xml_node* node;
  _strlist* next;
};

struct XML_QUERY {
  MemPool pool;  // blocks of 256 bytes
  _xml_node* start;
  const wchar_t* text;
  long count;         // results of the last fetch
  _strlist* results;  // array of count results
};

inline constexpr std::size_t kDocBlockSize = 0x7FFF;
inline constexpr std::size_t kQueryBlockSize = 256;
inline constexpr std::size_t kReadBlockSize = 1024;

// Documents.
[[nodiscard]] _xml_doc* xmltree_create(XML_OPTS options);
[[nodiscard]] _xml_doc* xmltree_createfile(XML_OPTS options, const wchar_t* path);
[[nodiscard]] _xml_doc* xmltree_createbuffer(XML_OPTS options, const void* bytes,
                                             std::size_t length);
// 0 on success, expat's error code on a parse error, -1 when the file cannot be read.
int xmltree_parsefile(const wchar_t* path, _xml_doc* doc);
int xmltree_parsebuffer(const void* bytes, std::size_t length, _xml_doc* doc);
void xmltree_destroy(_xml_doc* doc);

// Iterations: 0 for success or a negative code.
int xmliter_create(_xml_node* start, _xml_iter* iter, XML_ITER_STYLE style);
_xml_node* xmliter_next(_xml_iter* iter);
int xmliter_nodefilter(_xml_iter* iter, const wchar_t* name);
int xmliter_createfilter(_xml_node* start, _xml_iter* iter, XML_ITER_STYLE style,
                         const wchar_t* name);
int xmliter_reset(_xml_iter* iter);
int xmliter_resetfilter(_xml_iter* iter, const wchar_t* name);
long xmliter_count(const _xml_iter* iter);
int xmliter_copy(_xml_iter* dest, const _xml_iter* src);
bool xmliter_compare(const _xml_iter* a, const _xml_iter* b);
_xml_node* xmliter_findfirst(_xml_node* start, XML_ITER_STYLE style);
_xml_node* xmliter_findfirstfilter(_xml_node* start, XML_ITER_STYLE style, const wchar_t* name);
const wchar_t* xmliter_attr(const _xml_node* element, const wchar_t* name);

// Queries.
[[nodiscard]] XML_QUERY* xmlquery_create(_xml_node* start, const wchar_t* text);
long xmlquery_fetch(XML_QUERY* query);
long xmlquery_internal_fetch(XML_QUERY* query, bool includeEmpty);
// Frees all of the query's working space; start and text are replaced when given.
bool xmlquery_reset(XML_QUERY* query, _xml_node* start, const wchar_t* text);
void xmlquery_destroy(XML_QUERY* query);

}  // namespace Ovalith
