/*
 * Reads the XML of a sort order into a locale id and a list of keys. The order is built in a local
 * object and moved to the caller only after the root's children have been walked, so a failed
 * parse leaves the caller's order as it was. Unreadable XML, another root or a root without
 * children is an error, while an unusable key is merely skipped.
 */
#include "engine/src/query/SortOrder.h"

#include <cwchar>

#include "engine/src/storage/TextCodec.h"
#include "foundation/XML-Lite/CXMLTree.h"

namespace OZ::Query {

Store::Status SortOrder::parse(std::string_view xml, SortOrder& out) {
  auto bad = [](const char* why) {
    return Store::Status::error(HVServices::kErrMemory,
                                std::string("The sort order cannot be read: ") + why + ".");
  };
  if (xml.empty()) return bad("it is empty");
  Ovalith::CXMLTree tree(xml.data(), xml.size(),
                         Ovalith::XML_OPT_DATA | Ovalith::XML_OPT_ATTRIBUTES);
  auto root = tree.begin(Ovalith::iter_elements);
  if (root == tree.end()) return bad("it is not well-formed XML");
  if (root->name() != L"recordlist_sort") return bad("its root is not \"recordlist_sort\"");

  SortOrder order;
  Ovalith::CXMLTree::iterator child;
  child = root.element().iter();
  if (!child.reset(Ovalith::iter_children)) return bad("it is empty");
  const Ovalith::_xml_node* previous = nullptr;
  for (child._get_next(1); !(child == Ovalith::CXMLTree::kEnd); child._get_next(1)) {
    if (child->iter().start == previous) continue;
    previous = child->iter().start;
    if (child->name() == L"locale") {
      std::wstring id;
      child->attributes().get(L"id", id);
      order.locale = Store::TextCodec::toUtf8(id);
    } else if (child->name() == L"key") {
      std::wstring id;
      std::wstring ascending;
      child->attributes().get(L"id", id);
      child->attributes().get(L"ascending", ascending);
      wchar_t* end = nullptr;
      const long long field = std::wcstoll(id.c_str(), &end, 10);
      // wcstoll stops at the first character it cannot use, so "12x" leaves `end` on the x and the
      // key is skipped. A number too large for long long comes back clamped and fails the upper
      // limit.
      if (id.empty() || *end != L'\0' || field < 1 || field > 0x7FFFFFFF) continue;
      Key key{static_cast<Store::FieldId>(field), ascending != L"false"};
      bool seen = false;
      for (const Key& k : order.keys)
        seen = seen || k.field == key.field;
      // Keys past kMaxKeys are dropped without an error; the ones kept are the most significant.
      if (!seen && order.keys.size() < kMaxKeys) order.keys.push_back(key);
    }
  }
  out = std::move(order);
  return Store::Status::ok();
}

}  // namespace OZ::Query
