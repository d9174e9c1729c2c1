// Dotted-path queries: element names joined by "." from the start node's level
// down, optionally ending in "/" and an attribute name.

#include <cstdlib>
#include <cwchar>
#include <string>

#include "foundation/XML-Lite/XMLCore.h"

namespace Ovalith {

namespace {

// Results are gathered in a linked list because their number is unknown until the search ends; the
// fetch then copies them into an array.
struct ResultList {
  _strlist* head;
  _strlist* tail;
  long count;
};

bool addResult(MemPool* pool, ResultList* list, const wchar_t* text, std::int64_t byteIndex,
               std::size_t len, _xml_node* node) {
  auto* item = static_cast<_strlist*>(mpAllocNull(pool, sizeof(_strlist)));
  if (!item) return false;
  // Only the pointer is stored. Text and node belong to the document, so results must not be used
  // after it is destroyed.
  item->text = text;
  item->byteIndex = byteIndex;
  item->len = len;
  item->node = node;
  if (list->tail)
    list->tail->next = item;
  else
    list->head = item;
  list->tail = item;
  ++list->count;
  return true;
}

// The text of every run of character data in a matched element's children.
bool collectData(MemPool* pool, _xml_node* first, ResultList* list, bool includeEmpty) {
  bool any = false;
  for (_xml_node* node = first; node; node = node->next) {
    if (node->kind != xml_data) continue;
    any = true;
    // The stored length includes the terminator, which is taken off here. Each piece of a split
    // run becomes a separate result with the same byteIndex.
    if (!addResult(pool, list, node->u.data.text, node->byteIndex, node->u.data.len - 1,
                   node->parent))
      return false;
  }
  // Children without any text give one empty result, which stands for their parent element.
  if (!any && includeEmpty && first && first->parent)
    return addResult(pool, list, nullptr, first->byteIndex, 0, first->parent);
  return true;
}

// Matches rest against the sibling list that starts at first; false when memory
// ran out.
bool queryNodes(MemPool* pool, _xml_node* first, const wchar_t* rest, ResultList* list,
                bool includeEmpty) {
  // Nothing left of the path, as for an empty query or after the final dot of "a.", means the text
  // in this sibling list itself.
  if (!rest || !*rest) return collectData(pool, first, list, includeEmpty);
  if (!first || !first->doc) return true;
  // Takes one name off the path. "a.b/x" gives "a" and a dot, so the children of each a are
  // searched with "b/x"; that gives "b" and a slash, and the rest, "x", is the attribute to read.
  std::size_t segLen = std::wcscspn(rest, L"./");
  wchar_t separator = rest[segLen];
  // One character more is allocated than copied, and the zeroed rest terminates the segment.
  auto* segment = static_cast<wchar_t*>(
      mpAlloc(pool, rest, (segLen + 1) * sizeof(wchar_t), segLen * sizeof(wchar_t)));
  if (!segment) return false;
  auto* entry = lookupEntry<_xml_name_entry>(&first->doc->elemNames, segment, false);
  // A name missing from the document cannot match, which is an empty answer and not a failure.
  if (!entry) return true;
  for (_xml_node* node = first; node; node = node->next) {
    if (node->kind != xml_element || node->u.elem.nameId != entry->id) continue;
    if (separator == L'/') {
      const wchar_t* value = xmliter_attr(node, rest + segLen + 1);
      if (value && !addResult(pool, list, value, node->byteIndex, std::wcslen(value), node))
        return false;
    } else if (separator == L'.') {
      if (!queryNodes(pool, node->firstChild, rest + segLen + 1, list, includeEmpty)) return false;
    } else if (node->firstChild) {
      // A match without children is handled in the next branch, because collectData finds the
      // parent through the first child and would have nothing to start from.
      if (!collectData(pool, node->firstChild, list, includeEmpty)) return false;
    } else if (includeEmpty) {
      if (!addResult(pool, list, nullptr, node->byteIndex, 0, node)) return false;
    }
  }
  return true;
}

}  // namespace

XML_QUERY* xmlquery_create(_xml_node* start, const wchar_t* text) {
  if (!text) return nullptr;
  auto* query = static_cast<XML_QUERY*>(std::calloc(1, sizeof(XML_QUERY)));
  if (!query) return nullptr;
  if (!mpInit(&query->pool, kQueryBlockSize)) {
    std::free(query);
    return nullptr;
  }
  query->start = start;
  query->text = mpAllocStr(&query->pool, text);
  if (!query->text) {
    xmlquery_destroy(query);
    return nullptr;
  }
  return query;
}

bool xmlquery_reset(XML_QUERY* query, _xml_node* start, const wchar_t* text) {
  if (!query) return false;
  // The old text lives in the space about to be freed.
  std::wstring keep = text ? text : (query->text ? query->text : L"");
  bool hadText = text || query->text;
  // Earlier results and path copies lie in these blocks, so pointers to them are invalid from here
  // on, and count and results are cleared to match.
  mpReset(&query->pool);
  if (start) query->start = start;
  query->count = 0;
  query->results = nullptr;
  query->text = hadText ? mpAllocStr(&query->pool, keep.c_str()) : nullptr;
  return !hadText || query->text;
}

long xmlquery_internal_fetch(XML_QUERY* query, bool includeEmpty) {
  if (!query) return 0;
  query->count = 0;
  query->results = nullptr;
  if (!query->start || !query->text) return 0;
  ResultList list{nullptr, nullptr, 0};
  // Running out of memory and finding nothing both give 0, with no results set.
  if (!queryNodes(&query->pool, query->start, query->text, &list, includeEmpty) || list.count == 0)
    return 0;
  // The list and the path segments stay in the pool beside this array, so repeated fetches use
  // more and more space until a reset or destroy.
  auto* results = static_cast<_strlist*>(mpAllocNull(&query->pool, sizeof(_strlist) * list.count));
  if (!results) return 0;
  long i = 0;
  for (const _strlist* item = list.head; item; item = item->next, ++i) {
    results[i] = *item;
    // The copied link still points into the list, so it is redirected to the next array element.
    // Callers can then use either the index or next.
    results[i].next = i + 1 < list.count ? &results[i + 1] : nullptr;
  }
  query->results = results;
  query->count = list.count;
  return list.count;
}

long xmlquery_fetch(XML_QUERY* query) {
  return xmlquery_internal_fetch(query, false);
}

void xmlquery_destroy(XML_QUERY* query) {
  if (!query) return;
  // The pool record is part of the query, so its blocks must be freed before the query itself.
  mpFree(&query->pool);
  std::free(query);
}

}  // namespace Ovalith
