#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pf/Object.h"
#include "pf/Ref.h"
#include "pf/ui/AttributedString.h"

// What a node of the groups pane's mirror tree stands for: the group controller's row.
// The pane renumbers it whenever rows before it come or go, so it always equals the
// node's index in the pane's row table.
class GroupsTreeRepresentedObject : public pf::Object {
 public:
  explicit GroupsTreeRepresentedObject(std::int64_t v) : value(v) {}
  static pf::Ref<GroupsTreeRepresentedObject> numberWithValue(std::int64_t v) {
    return pf::make<GroupsTreeRepresentedObject>(v);
  }
  std::string description() const { return std::to_string(value); }

  std::int64_t value;
};

// One node of the mirror tree: the outline's item for a controller row. The outline
// shows `text`, which the pane keeps in step with the row's settings.
class GroupsTreeNode : public pf::Object {
 public:
  explicit GroupsTreeNode(pf::Ref<GroupsTreeRepresentedObject> object)
      : representedObject(std::move(object)), text(pf::make<pf::AttributedString>()) {}

  std::int64_t value() const { return representedObject ? representedObject->value : -1; }
  // The node's index among its parent's children; -1 for the root.
  long indexInParent() const {
    if (!parent) return -1;
    for (std::size_t i = 0; i < parent->children.size(); ++i)
      if (parent->children[i].get() == this) return static_cast<long>(i);
    return -1;
  }

  pf::Ref<GroupsTreeRepresentedObject> representedObject;
  GroupsTreeNode* parent = nullptr;  // the parent owns its children
  std::vector<pf::Ref<GroupsTreeNode>> children;
  pf::Ref<pf::AttributedString> text;
};
