#pragma once

#include <cstddef>
#include <vector>

#include "foundation/XML-Lite/CElement.h"
#include "foundation/XML-Lite/XMLCore.h"

namespace Ovalith {

// The elements that a query found, in result order.
class CElementCollection {
 public:
  using const_iterator = std::vector<CElement>::const_iterator;

  CElementCollection() = default;
  explicit CElementCollection(const XML_QUERY* query);

  // Appends the query's last results grouped into elements: consecutive results of
  // one run of text make one element.
  void set_collection(const XML_QUERY* query);

  void clear() { m_elements.clear(); }
  bool empty() const { return m_elements.empty(); }
  std::size_t size() const { return m_elements.size(); }
  const CElement& operator[](std::size_t i) const { return m_elements[i]; }
  const_iterator begin() const { return m_elements.begin(); }
  const_iterator end() const { return m_elements.end(); }
  const std::vector<CElement>& elements() const { return m_elements; }

 private:
  // One element from the results [first, last).
  void _assemble_node(const _strlist* first, const _strlist* last);

  std::vector<CElement> m_elements;
};

}  // namespace Ovalith
