// Feeds arbitrary bytes to the XML reader and runs queries, collections and every
// iteration style over whatever tree comes out.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/XML-Lite/CXMLTree.h"
#include "foundation/XML-Lite/XMLCore.h"

using namespace Ovalith;

namespace {

// Bounds the iterator walks in collectNames, exerciseQuery and the style loop, so a large tree
// costs at most 2000 steps a walk.
constexpr int kMaxSteps = 2000;
// Keeps the number of queries small: six elements with six attributes give 6 * (2 + 6) = 48, and
// the three queries outside the loop make 51.
constexpr std::size_t kMaxNames = 6;

// Traps instead of using assert, so the checks also hold in a build with NDEBUG.
void check(bool condition) {
  if (!condition) __builtin_trap();
}

// Distinct element and attribute names of the document, in document order.
void collectNames(CXMLTree& tree, std::vector<std::wstring>& elements,
                  std::vector<std::wstring>& attributes) {
  int steps = 0;
  for (CXMLTree::iterator it = tree.begin(iter_elements); !(it == tree.end()) && steps < kMaxSteps;
       it._get_next(1), ++steps) {
    if (elements.size() < kMaxNames &&
        std::find(elements.begin(), elements.end(), it->name()) == elements.end())
      elements.push_back(it->name());
    for (const auto& [name, value] : it->attributes())
      if (attributes.size() < kMaxNames &&
          std::find(attributes.begin(), attributes.end(), name) == attributes.end())
        attributes.push_back(name);
  }
}

void exerciseQuery(CXMLTree& tree, const std::wstring& query) {
  if (!tree.set_query(query)) return;
  CElementCollection collection;
  tree.get_collection(collection, true);
  std::wstring data;
  bool found = tree.get_data(data, L'\n');
  // get_data is the collection's contents joined by the separator.
  std::wstring joined;
  for (std::size_t i = 0; i < collection.size(); ++i) {
    if (i) joined += L'\n';
    joined += collection[i].content();
  }
  // found must be false exactly when the joined text is empty. One element without content gives
  // "" and false; two of them give "\n" and true.
  check(joined == data && found == !data.empty());
  for (const CElement& element : collection) {
    CXMLTree::iterator it;
    it = element.iter();
    it.reset(iter_children);
    for (int steps = 0; !(it == tree.end()) && steps < kMaxSteps; ++steps)
      it._get_next(1);
  }
  CXMLTree::iterator at = tree.at(L"", iter_siblings);
  at._get_next(3);
}

// Parses the bytes into a tree of its own through the C-style functions, then compares counting
// with walking for every iteration style from up to 64 start nodes.
void exerciseCore(const uint8_t* data, std::size_t size, XML_OPTS options) {
  _xml_doc* doc = xmltree_createbuffer(options, data, size);
  if (!doc) return;
  _xml_iter all;
  check(xmliter_create(doc->root, &all, iter_all) == 0);
  std::vector<_xml_node*> nodes;
  // The walk goes on to the end after 64 nodes are kept, so the whole tree is still visited once.
  while (_xml_node* node = xmliter_next(&all)) {
    if (nodes.size() < 64) nodes.push_back(node);
  }
  for (_xml_node* start : nodes) {
    for (int style = 0; style <= 11; ++style) {
      _xml_iter iter;
      xmliter_create(start, &iter, static_cast<XML_ITER_STYLE>(style));
      long count = xmliter_count(&iter);
      long walked = 0;
      // Uses the iterator just counted, so counting must leave its position alone. The bound stops
      // a walk that runs too long: with a count of 3 it ends at 4 and the check fails.
      while (xmliter_next(&iter) && walked <= count)
        ++walked;
      check(walked == count);
      if (doc->root->kind == xml_element)
        xmliter_createfilter(start, &iter, static_cast<XML_ITER_STYLE>(style),
                             doc->root->u.elem.name);
      xmliter_count(&iter);
    }
    if (start->kind == xml_element && start->u.elem.nattrs > 0)
      check(xmliter_attr(start, start->u.elem.attrs[0].name) != nullptr);
  }
  // The nodes vector points into this document, so it is destroyed only after the last use of
  // them.
  xmltree_destroy(doc);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte picks the options; reading external files is never one of them.
  XML_OPTS options = data[0] & 0x3F;
  // The option byte is no part of the XML; an input of one byte leaves an empty document.
  ++data;
  --size;

  CXMLTree tree(data, size, options);
  std::vector<std::wstring> elements;
  std::vector<std::wstring> attributes;
  collectNames(tree, elements, attributes);
  if (!elements.empty()) {
    const std::wstring dot = (options & XML_OPT_SLASH_PATHS) ? L"/" : L".";
    const std::wstring& root = elements.front();
    exerciseQuery(tree, root);
    // The root is in the list too. For root a, child b and attribute x the queries are a.b, a.b.b
    // and a.b/x, or with slash paths a/b, a/b/b and a/b/@x.
    for (const std::wstring& child : elements) {
      exerciseQuery(tree, root + dot + child);
      exerciseQuery(tree, root + dot + child + dot + child);
      for (const std::wstring& attribute : attributes)
        exerciseQuery(tree, root + dot + child + (dot == L"/" ? L"/@" : L"/") + attribute);
    }
    exerciseQuery(tree, root + dot + dot + L"/");
    exerciseQuery(tree, L"");
  }
  for (int style = 0; style <= 11; ++style) {
    CXMLTree::iterator it = tree.begin(static_cast<XML_ITER_STYLE>(style));
    if (!elements.empty()) it.filter(elements.back().c_str());
    for (int steps = 0; !(it == tree.end()) && steps < kMaxSteps; ++steps)
      it._get_next(1);
  }
  exerciseCore(data, size, options);
  return 0;
}
