// Walking a document in the eleven iteration styles.

#include <cwchar>

#include "foundation/XML-Lite/XMLCore.h"

namespace Ovalith {

namespace {

// Names are interned per document, so comparing ids replaces comparing strings. The kind must be
// tested first, because a data node uses the other member of the union.
bool isNamed(const _xml_node* node, int filterId) {
  return node->kind == xml_element && node->u.elem.nameId == filterId;
}

// The node after node in document order, without leaving start's subtree.
_xml_node* nextInSubtree(_xml_node* node, const _xml_node* start) {
  if (node->firstChild) return node->firstChild;
  // Climbs until an ancestor has a next sibling, and stops at start so that start's own siblings
  // are not visited. With a holding b and d, and b holding c, a walk from a goes from c up to b
  // and on to d, while a walk from b ends after c.
  while (node && node != start) {
    if (node->next) return node->next;
    node = node->parent;
  }
  return nullptr;
}

bool wanted(const _xml_iter* iter, const _xml_node* node) {
  switch (iter->style) {
    case iter_elements:
      return node->kind == xml_element;
    case iter_named_elements:
      return isNamed(node, iter->filterId);
    case iter_data:
      return node->kind == xml_data;
    default:
      return true;
  }
}

_xml_node* nextWanted(const _xml_iter* iter, _xml_node* node) {
  // The step comes before the test, so the result is never the node passed in.
  do
    node = nextInSubtree(node, iter->start);
  while (node && !wanted(iter, node));
  return node;
}

}  // namespace

// Puts the iterator on the first node to be returned, since xmliter_next hands out current and
// then moves on. The record is cleared even for a null start, so a failed iterator yields nothing.
int xmliter_create(_xml_node* start, _xml_iter* iter, XML_ITER_STYLE style) {
  if (!iter) return -1;
  *iter = _xml_iter{};
  if (!start) return -1;
  iter->start = start;
  iter->current = start;
  iter->style = style;
  switch (style) {
    // These styles begin with start itself. The named styles are not matched against a name here,
    // because the filter is unknown until xmliter_nodefilter runs; they need that call before use.
    case iter_all:
    case iter_named_elements:
      break;
    case iter_siblings:
    case iter_named_siblings:
      iter->current = start->next;
      break;
    case iter_children:
    case iter_named_children:
      iter->current = start->firstChild;
      break;
    case iter_ancestors:
    case iter_named_ancestors:
      iter->current = start->parent;
      break;
    case iter_elements:
    case iter_data:
      // If start is not of the wanted kind, the walk moves at once to the first node below it that
      // is.
      if (!wanted(iter, start)) iter->current = nextWanted(iter, start);
      break;
    case iter_data_children: {
      _xml_node* node = start->firstChild;
      while (node && node->kind != xml_data)
        node = node->next;
      iter->current = node;
      break;
    }
    default:
      // Outside the enumeration: nothing to yield.
      iter->current = nullptr;
      break;
  }
  return 0;
}

// Works out the following node before returning the present one, so current is already one step
// ahead. The walk relies on the links of the tree and keeps no stack.
_xml_node* xmliter_next(_xml_iter* iter) {
  if (!iter || !iter->current) return nullptr;
  _xml_node* node = iter->current;
  _xml_node* next = nullptr;
  switch (iter->style) {
    case iter_siblings:
    case iter_children:
      next = node->next;
      break;
    case iter_named_siblings:
    case iter_named_children:
      next = node->next;
      while (next && !isNamed(next, iter->filterId))
        next = next->next;
      break;
    case iter_ancestors:
      next = node->parent;
      break;
    case iter_named_ancestors:
      next = node->parent;
      while (next && !isNamed(next, iter->filterId))
        next = next->parent;
      break;
    case iter_data_children:
      next = node->next;
      while (next && next->kind != xml_data)
        next = next->next;
      break;
    case iter_all:
    case iter_elements:
    case iter_named_elements:
    case iter_data:
      next = nextWanted(iter, node);
      break;
    default:
      break;
  }
  iter->current = next;
  return node;
}

int xmliter_nodefilter(_xml_iter* iter, const wchar_t* name) {
  if (!iter) return -1;
  if (!iter->start) return -2;
  if (!name || !iter->start->doc) return -3;
  // A name that does not occur among the document's elements gives -3 and leaves the iterator as
  // it was.
  auto* entry = lookupEntry<_xml_name_entry>(&iter->start->doc->elemNames, name, false);
  if (!entry) return -3;
  iter->filter = entry->name;
  iter->filterId = entry->id;
  if (!iter->current) return -4;
  // Taking one node makes xmliter_next look for the next match under the new filter; if the node
  // taken matches too, the iterator is put back on it. For children x1, y, x2 and the filter "x",
  // current goes to x2 and back to x1. If y came first, current would stay on the match after it.
  // Finding no match still returns 0.
  _xml_node* first = xmliter_next(iter);
  if (isNamed(first, iter->filterId)) iter->current = first;
  return 0;
}

int xmliter_createfilter(_xml_node* start, _xml_iter* iter, XML_ITER_STYLE style,
                         const wchar_t* name) {
  int rc = xmliter_create(start, iter, style);
  return rc != 0 ? rc : xmliter_nodefilter(iter, name);
}

int xmliter_reset(_xml_iter* iter) {
  if (!iter) return -1;
  // The arguments are read before xmliter_create clears the record, so passing the iterator's own
  // fields works. The filter is lost; xmliter_resetfilter sets one again.
  return xmliter_create(iter->start, iter, iter->style);
}

int xmliter_resetfilter(_xml_iter* iter, const wchar_t* name) {
  int rc = xmliter_reset(iter);
  return rc != 0 ? rc : xmliter_nodefilter(iter, name);
}

long xmliter_count(const _xml_iter* iter) {
  if (!iter) return 0;
  _xml_iter fresh;
  // Counts with a fresh iterator from start, so the caller's position does not move and nodes it
  // has already passed are included.
  int rc = iter->filter ? xmliter_createfilter(iter->start, &fresh, iter->style, iter->filter)
                        : xmliter_create(iter->start, &fresh, iter->style);
  if (rc != 0) return 0;
  long count = 0;
  while (xmliter_next(&fresh))
    ++count;
  return count;
}

int xmliter_copy(_xml_iter* dest, const _xml_iter* src) {
  if (!dest || !src) return -1;
  *dest = *src;
  return 0;
}

bool xmliter_compare(const _xml_iter* a, const _xml_iter* b) {
  if (!a || !b) return a == b;
  return a->start == b->start && a->current == b->current && a->filter == b->filter &&
         a->filterId == b->filterId && a->style == b->style;
}

_xml_node* xmliter_findfirst(_xml_node* start, XML_ITER_STYLE style) {
  _xml_iter iter;
  return xmliter_create(start, &iter, style) == 0 ? xmliter_next(&iter) : nullptr;
}

_xml_node* xmliter_findfirstfilter(_xml_node* start, XML_ITER_STYLE style, const wchar_t* name) {
  _xml_iter iter;
  return xmliter_createfilter(start, &iter, style, name) == 0 ? xmliter_next(&iter) : nullptr;
}

const wchar_t* xmliter_attr(const _xml_node* element, const wchar_t* name) {
  if (!element || element->kind != xml_element || !name) return nullptr;
  const _xml_elem_node& elem = element->u.elem;
  if (elem.nattrs <= 0 || !elem.attrs) return nullptr;
  // A single attribute is compared directly, which saves the table lookup. With more, the name is
  // turned into its id once and the loop compares integers; a name that no attribute in the
  // document has ends the search early.
  if (elem.nattrs == 1)
    return std::wcscmp(elem.attrs[0].name, name) == 0 ? elem.attrs[0].value : nullptr;
  auto* entry = lookupEntry<_xml_name_entry>(&element->doc->attrNames, name, false);
  if (!entry) return nullptr;
  for (int i = 0; i < elem.nattrs; ++i)
    if (elem.attrs[i].id == entry->id) return elem.attrs[i].value;
  return nullptr;
}

}  // namespace Ovalith
