/*
 * Splits a query's flat result list into runs of neighbouring pieces and appends one element per
 * run.
 */
#include "foundation/XML-Lite/CElementCollection.h"

namespace Ovalith {

namespace {

// Pieces of one run of text share their byte index and their element.
bool sameRun(const _strlist& a, const _strlist& b) {
  return a.byteIndex == b.byteIndex && a.node == b.node;
}

}  // namespace

CElementCollection::CElementCollection(const XML_QUERY* query) {
  set_collection(query);
}

void CElementCollection::set_collection(const XML_QUERY* query) {
  if (!query || query->count <= 0 || !query->results) return;
  const _strlist* results = query->results;
  long count = query->count;
  std::size_t groups = 0;
  // Counting the runs first lets the vector reserve its space once.
  for (long i = 0; i < count; ++i)
    if (i == 0 || !sameRun(results[i - 1], results[i])) ++groups;
  m_elements.reserve(m_elements.size() + groups);
  long begin = 0;
  for (long i = 1; i <= count; ++i) {
    // Testing i == count first closes the last run without reading past the results. Byte indexes
    // 5, 5, 9 on one node give the ranges [0, 2) and [2, 3).
    if (i == count || !sameRun(results[i - 1], results[i])) {
      _assemble_node(results + begin, results + i);
      begin = i;
    }
  }
}

void CElementCollection::_assemble_node(const _strlist* first, const _strlist* last) {
  CElement element;
  const _xml_node* node = first->node;
  // A run whose node is not an element still makes an entry, with text but no name.
  if (node && node->kind == xml_element) element._extract_element(node);
  for (const _strlist* result = first; result != last; ++result)
    if (result->text) element.m_content.append(result->text, result->len);
  m_elements.push_back(std::move(element));
}

}  // namespace Ovalith
