#pragma once

#include <string>

#include "foundation/XML-Lite/CAttributes.h"
#include "foundation/XML-Lite/XMLCore.h"

namespace Ovalith {

// One element of a document as a value: an iteration that starts at the element
// (style iter_all), its name, the text it holds and its attributes.
class CElement {
 public:
  CElement() = default;
  explicit CElement(const _xml_node* node);
  CElement(const CElement&) = default;
  CElement& operator=(const CElement&) = default;

  // Fills the element from an element node, or from the parent of a character-data
  // node; any other node leaves it unchanged.
  void set_node(const _xml_node* node);

  const _xml_iter& iter() const { return m_iter; }
  const std::wstring& name() const { return m_name; }
  // The element's own text: its character-data children, not text inside child
  // elements.
  const std::wstring& content() const { return m_content; }
  const CAttributes& attributes() const { return m_attributes; }

 private:
  friend class CElementCollection;

  void _extract_element(const _xml_node* element);
  void _collect_content(const _xml_node* element);

  _xml_iter m_iter{};
  std::wstring m_name;
  std::wstring m_content;
  CAttributes m_attributes;
};

}  // namespace Ovalith
