/*
 * Copies a parsed node's name, attributes and direct text into strings, and prepares an iteration
 * from that node for further walking.
 */
#include "foundation/XML-Lite/CElement.h"

namespace Ovalith {

CElement::CElement(const _xml_node* node) {
  set_node(node);
}

void CElement::set_node(const _xml_node* node) {
  if (node && node->kind == xml_data) node = node->parent;
  if (!node || node->kind != xml_element) return;
  _extract_element(node);
  _collect_content(node);
}

// Also called on its own by CElementCollection, which fills the content from query results
// instead.
void CElement::_extract_element(const _xml_node* element) {
  m_name = element->u.elem.name ? element->u.elem.name : L"";
  m_attributes.clear();
  for (int i = 0; i < element->u.elem.nattrs; ++i)
    m_attributes.set(element->u.elem.attrs[i].name, element->u.elem.attrs[i].value);
  // The iteration only reads the tree; the node is not changed through it.
  if (xmliter_create(const_cast<_xml_node*>(element), &m_iter, iter_all) != 0) m_iter = _xml_iter{};
}

// Text pieces on either side of a child element are joined with nothing between them: x, a child,
// y gives xy.
void CElement::_collect_content(const _xml_node* element) {
  m_content.clear();
  _xml_iter iter;
  if (xmliter_create(const_cast<_xml_node*>(element), &iter, iter_data_children) != 0) return;
  while (const _xml_node* data = xmliter_next(&iter))
    if (data->u.data.text) m_content.append(data->u.data.text, data->u.data.len - 1);
}

}  // namespace Ovalith
