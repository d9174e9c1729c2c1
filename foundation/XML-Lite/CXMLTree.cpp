/*
 * Loads a document, runs one stored query against it and hands out elements or iterators. Loading
 * drops the stored query, so the order is load, set_query, then get_collection or get_data, which
 * both fetch the results anew on each call. Iterators need no stored query, except from at() with
 * an empty text. Their iterations refer to nodes of the tree, so they must not be advanced after
 * another load or the tree's destruction.
 */
#include "foundation/XML-Lite/CXMLTree.h"

#include <string>

namespace Ovalith {

struct CXMLTree::Record {
  _xml_doc* doc = nullptr;
  XML_QUERY* query = nullptr;
};

const CXMLTree::iterator CXMLTree::kEnd;

CXMLTree::CXMLTree() {
  _init();
}

CXMLTree::CXMLTree(const std::wstring& path, XML_OPTS options) {
  _init();
  set_file(path, options);
}

CXMLTree::CXMLTree(const void* bytes, std::size_t length, XML_OPTS options) {
  _init();
  set_buffer(bytes, length, options);
}

CXMLTree::~CXMLTree() {
  // The query was built on the tree's root, so it goes before the tree does.
  _release_query();
  _release_tree();
}

void CXMLTree::_init() {
  m_record = std::make_unique<Record>();
}

void CXMLTree::_release_tree() {
  xmltree_destroy(m_record->doc);
  m_record->doc = nullptr;
}

void CXMLTree::_release_query() {
  xmlquery_destroy(m_record->query);
  m_record->query = nullptr;
}

bool CXMLTree::set_file(const std::wstring& path, XML_OPTS options) {
  _release_query();
  _release_tree();
  m_record->doc = xmltree_createfile(options, path.c_str());
  return m_record->doc != nullptr;
}

bool CXMLTree::set_buffer(const void* bytes, std::size_t length, XML_OPTS options) {
  _release_query();
  _release_tree();
  m_record->doc = xmltree_createbuffer(options, bytes, length);
  return m_record->doc != nullptr;
}

bool CXMLTree::_init_query(const std::wstring& query) {
  std::wstring text = query;
  // With slash paths, a/b/@c first becomes a.b.@c and then a.b/c, the form passed to the core.
  if (m_record->doc->options & XML_OPT_SLASH_PATHS) {
    for (wchar_t& c : text)
      if (c == L'/') c = L'.';
    for (std::size_t at = text.find(L".@"); at != std::wstring::npos; at = text.find(L".@", at))
      text.replace(at, 2, L"/");
  }
  if (m_record->query) return xmlquery_reset(m_record->query, m_record->doc->root, text.c_str());
  m_record->query = xmlquery_create(m_record->doc->root, text.c_str());
  return m_record->query != nullptr;
}

bool CXMLTree::set_query(const std::wstring& query) {
  if (!m_record->doc) return false;
  // A text the core rejects also removes the query set before, so later reads find nothing instead
  // of old results.
  if (!_init_query(query)) _release_query();
  return m_record->query != nullptr;
}

long CXMLTree::_fetch() {
  if (!m_record->doc || !m_record->query) return 0;
  // Each fetch takes fresh space in the query's pool; start from an empty pool.
  if (!xmlquery_reset(m_record->query, nullptr, nullptr)) return 0;
  return xmlquery_internal_fetch(m_record->query, true);
}

bool CXMLTree::get_collection(CElementCollection& collection, bool clear) {
  if (clear) collection.clear();
  if (_fetch() > 0) collection.set_collection(m_record->query);
  // Without clear, elements from earlier calls make this true even when the fetch found none.
  return !collection.empty();
}

bool CXMLTree::get_data(std::wstring& output, wchar_t separator) {
  output.clear();
  CElementCollection collection;
  get_collection(collection, true);
  for (std::size_t i = 0; i < collection.size(); ++i) {
    // The separator goes in for empty contents too: two empty elements give just the separator and
    // true, a single one gives false.
    if (i > 0) output += separator;
    output += collection[i].content();
  }
  return !output.empty();
}

CXMLTree::iterator CXMLTree::begin(XML_ITER_STYLE style) {
  iterator it;
  if (!m_record->doc || !m_record->doc->root) return it;
  _xml_iter iter;
  if (xmliter_create(m_record->doc->root, &iter, style) != 0) return it;
  it = iter;
  return it;
}

CXMLTree::iterator CXMLTree::at(const std::wstring& query, XML_ITER_STYLE style) {
  iterator it;
  if (!m_record->doc || !m_record->doc->root) return it;
  XML_QUERY* own = nullptr;
  XML_QUERY* run = m_record->query;
  if (!query.empty()) {
    // A given text gets a query of its own, destroyed below, so the current query stays set;
    // slashes are not converted here.
    own = xmlquery_create(m_record->doc->root, query.c_str());
    run = own;
  } else if (run && !xmlquery_reset(run, nullptr, nullptr)) {
    run = nullptr;
  }
  if (run && xmlquery_internal_fetch(run, true) > 0) {
    _xml_iter iter;
    if (xmliter_create(run->results[0].node, &iter, style) == 0) it = iter;
  }
  xmlquery_destroy(own);
  return it;
}

CXMLTree::iterator CXMLTree::end() const {
  return iterator();
}

CXMLTree::iterator& CXMLTree::iterator::operator=(const _xml_iter& iter) {
  m_iter = iter;
  _get_next(1);
  return *this;
}

void CXMLTree::iterator::_get_next(int count) {
  while (count > 0) {
    _xml_node* node = xmliter_next(&m_iter);
    if (!node) {
      *this = iterator();
      return;
    }
    if (node->kind == xml_data) continue;
    // Only the last counted node is copied into m_element: with count 2 and an element, text and
    // another element ahead, the first two are just stepped over.
    if (--count == 0) m_element.set_node(node);
  }
}

bool CXMLTree::iterator::reset(XML_ITER_STYLE style) {
  // m_element keeps the old element until the next _get_next.
  m_iter.style = style;
  return xmliter_reset(&m_iter) == 0;
}

bool CXMLTree::iterator::filter(const wchar_t* name) {
  if (!name) return xmliter_reset(&m_iter) == 0;
  // The filter is an element name, so the data styles turn into element ones; a style outside
  // these cases is kept and just takes the new name.
  switch (m_iter.style) {
    case iter_all:
    case iter_elements:
    case iter_data:
      m_iter.style = iter_named_elements;
      break;
    case iter_siblings:
      m_iter.style = iter_named_siblings;
      break;
    case iter_children:
    case iter_data_children:
      m_iter.style = iter_named_children;
      break;
    case iter_ancestors:
      m_iter.style = iter_named_ancestors;
      break;
    default:
      break;
  }
  return xmliter_resetfilter(&m_iter, name) == 0;
}

bool CXMLTree::iterator::operator==(const iterator& other) const {
  // Only the iterations are compared, not the copied elements.
  return xmliter_compare(&m_iter, &other.m_iter);
}

}  // namespace Ovalith
