#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "foundation/XML-Lite/CAttributes.h"
#include "foundation/XML-Lite/CElement.h"
#include "foundation/XML-Lite/CElementCollection.h"
#include "foundation/XML-Lite/XMLCore.h"

namespace Ovalith {

// One parsed document and one current query. Results are handed out as values.
// Documents are read with external entities off unless the options carry
// XML_OPT_TRUSTED_EXT_REFS, which is only for the application's own resources.
class CXMLTree {
 public:
  // Walks the document element by element in one iteration style.
  class iterator {
   public:
    iterator() = default;
    iterator(const iterator&) = default;
    iterator& operator=(const iterator&) = default;
    // Takes the iteration and moves to the first element it yields.
    iterator& operator=(const _xml_iter& iter);

    // Moves on by count elements; character data is passed over and not counted.
    // Running out makes the iterator equal to end.
    void _get_next(int count);
    // Restarts from the start node with a new style and no filter.
    bool reset(XML_ITER_STYLE style);
    // Restarts with the filtered form of the style and the name as filter, or
    // unfiltered without a name.
    bool filter(const wchar_t* name);

    const CElement& operator*() const { return m_element; }
    const CElement* operator->() const { return &m_element; }
    const CElement& element() const { return m_element; }
    const _xml_iter& iter() const { return m_iter; }

    bool operator==(const iterator& other) const;

   private:
    friend class CXMLTree;

    _xml_iter m_iter{};
    CElement m_element;
  };

  // The shared end value: an all-zero iteration and an empty element.
  static const iterator kEnd;

  CXMLTree();
  CXMLTree(const std::wstring& path, XML_OPTS options);
  CXMLTree(const void* bytes, std::size_t length, XML_OPTS options);
  ~CXMLTree();
  CXMLTree(const CXMLTree&) = delete;
  CXMLTree& operator=(const CXMLTree&) = delete;

  // Free the current document and query, then parse a new document; true when one
  // was built.
  bool set_file(const std::wstring& path, XML_OPTS options);
  bool set_buffer(const void* bytes, std::size_t length, XML_OPTS options);

  // Element names joined by "." (or "/" with XML_OPT_SLASH_PATHS), an attribute
  // after "/" (or "/@"). True when the tree holds a query afterwards.
  bool set_query(const std::wstring& query);

  // Appends the current query's results grouped into elements (after emptying the
  // collection when clear is set); true when the collection is non-empty.
  bool get_collection(CElementCollection& collection, bool clear);
  // The contents of the current query's elements joined by the separator.
  bool get_data(std::wstring& output, wchar_t separator);

  iterator begin(XML_ITER_STYLE style);
  // An iterator of the style started at the first result of the query (in the
  // core's syntax), or of the current query when the text is empty.
  iterator at(const std::wstring& query, XML_ITER_STYLE style);
  iterator end() const;

 private:
  struct Record;

  void _init();
  void _release_tree();
  void _release_query();
  bool _init_query(const std::wstring& query);
  long _fetch();

  std::unique_ptr<Record> m_record;
};

}  // namespace Ovalith
