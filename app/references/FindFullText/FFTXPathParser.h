#pragma once

#include <memory>
#include <string>
#include <vector>

namespace Ovalith {
class CXMLTree;
struct _xml_node;
}  // namespace Ovalith

// The XPath that resolver answers are read with: location paths from the root or anywhere
// ("//"), name tests and "*", "@name", "text()", ".", "..", and predicates holding a
// position, a path, or a path compared with "=" or "!=" to a quoted literal; "string()" and
// "normalize-space()" around a path; a literal may be a concat() of literals. One document, one
// query at a time; a result is the string values of the selected nodes, each on its own line.
class FFTXPathParser {
 public:
  FFTXPathParser();
  ~FFTXPathParser();
  FFTXPathParser(const FFTXPathParser&) = delete;
  FFTXPathParser& operator=(const FFTXPathParser&) = delete;

  // The page's bytes as an XML document (no external entities); false when not well formed.
  bool LoadDocument(const std::string& bytes);
  // False for a query outside the subset or without a document.
  bool RunQuery(const std::wstring& query);
  // The last query's values separated by LF; false when no query ran.
  bool GetResult(std::wstring& text) const;
  // How many nodes the last query selected.
  std::size_t GetResultCount() const { return m_count; }

  // One node of a result: an element, a text node, or one attribute of an element.
  struct Item {
    const Ovalith::_xml_node* node = nullptr;  // null for the document itself
    int attribute = -1;
  };

 private:
  std::unique_ptr<Ovalith::CXMLTree> m_tree;
  const Ovalith::_xml_node* m_root = nullptr;
  bool m_haveResult = false;
  std::wstring m_result;
  std::size_t m_count = 0;
};
