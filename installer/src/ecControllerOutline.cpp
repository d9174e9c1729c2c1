// The component outline: the rules' tree as the outline view's data source, with a
// three-state check box per component.
#include <functional>

#include "installer/src/ecController.h"
#include "pf/String.h"
#include "pf/ui/Button.h"
#include "pf/ui/TextField.h"

namespace {

// An item comes back from the view as a plain pf::Object pointer. Null and objects of another
// class both give null here, so callers test the result and need no separate test of the argument.
ecItem* outlineNode(pf::Object* item) {
  return dynamic_cast<ecItem*>(item);
}

pf::String outlineCellText(const std::string& utf8) {
  return pf::String::fromUtf8(utf8).value_or(pf::String());
}

}  // namespace

// A null item stands for the root, which has no row of its own: the root's children are the top
// rows. An object that is no ecItem counts as having no children.
long ecController::outlineView_numberOfChildrenOfItem(pf::OutlineView&, pf::Object* item) {
  ecItem* node = item ? outlineNode(item) : &rootItem();
  return node ? node->numberOfChildren() : 0;
}

pf::Ref<pf::Object> ecController::outlineView_child_ofItem(pf::OutlineView&, long index,
                                                           pf::Object* item) {
  ecItem* node = item ? outlineNode(item) : &rootItem();
  ecItem* child = node ? node->childAtIndex(index) : nullptr;
  return child ? pf::Ref<pf::Object>(child) : nullptr;
}

bool ecController::outlineView_isItemExpandable(pf::OutlineView&, pf::Object* item) {
  ecItem* node = item ? outlineNode(item) : &rootItem();
  return node && node->numberOfChildren() > 0;
}

// The column's identifier picks the value, and an unknown identifier gives an empty string. For
// "installed" a nonzero state reads "1", but the check box does not use this text: its look comes
// from willDisplayCell.
pf::Value ecController::outlineView_objectValueForTableColumn_byItem(pf::OutlineView&,
                                                                     pf::TableColumn* column,
                                                                     pf::Object* item) {
  ecItem* node = outlineNode(item);
  if (!node || !column) return pf::Value(std::string());
  const std::string& id = column->identifier();
  if (id == "component") return pf::Value(node->getItemName());
  if (id == "installed") return pf::Value(std::string(node->getItemState() != 0 ? "1" : "0"));
  if (id == "info") return pf::Value(node->getItemDescription());
  return pf::Value(std::string());
}

// Translates the item's state to the box: -2 is mixed, -1 is off and greyed because the component
// is not available, 0 is off, and other values are on. The box is enabled in each case but -1.
void ecController::outlineView_willDisplayCell_forTableColumn_item(pf::OutlineView&,
                                                                   pf::Button& cell,
                                                                   pf::TableColumn*,
                                                                   pf::Object* item) {
  ecItem* node = outlineNode(item);
  if (!node) return;
  const std::int32_t state = node->getItemState();
  if (state == -2) {
    cell.setAllowsMixedState(true);
    cell.setState(pf::MixedState);
    cell.setEnabled(true);
  } else if (state == -1) {
    cell.setState(pf::OffState);
    cell.setEnabled(false);
  } else {
    cell.setState(state == 0 ? pf::OffState : pf::OnState);
    cell.setEnabled(true);
  }
}

bool ecController::outlineView_shouldEditTableColumn_item(pf::OutlineView&, pf::TableColumn* column,
                                                          pf::Object* item) {
  return outlineNode(item) && column && column->identifier() == "installed";
}

// Takes both the mouse's clicks, through componentChecked, and the scripted steps of
// performHeadlessStep, so the two keep parents and parts in step by the same rules. Checking a top
// component whose parts stand at 0, -1 and 1 leaves them at 1, -1 and 1.
void ecController::outlineView_setObjectValue_forTableColumn_byItem(pf::OutlineView& outline,
                                                                    const pf::Value& value,
                                                                    pf::TableColumn*,
                                                                    pf::Object* item) {
  ecItem* node = outlineNode(item);
  if (!node || node->getItemState() == -1) return;
  // The choice is reduced to 0 or 1, so the states -1 and -2 do not enter the tree through the
  // value passed in.
  const std::int32_t state = value.integerValue(0) != 0 ? 1 : 0;
  node->setItemState(state);
  ecItem* parent = node->parent();
  if (parent && parent->itemNum() == ecItem::kRoot) {
    // A component takes its parts with it; a part that is not available stays as it is.
    for (const auto& child : node->children())
      if (child->getItemState() != -1) child->setItemState(state);
  } else if (parent) {
    // The part's own state is stored before this, so the parent is worked out with the new choice
    // in place.
    parent->setItemState(parent->determineState());
  }
  // One choice can change the parent's or the parts' boxes as well as the clicked one, so the
  // whole outline is asked for again.
  outline.reloadItems();
}

// Finds the clicked box's item by the tag that viewForTableColumn gave it, then hands the choice
// on as if the view had set the value. A sender that is no button, or a tag without an item,
// changes nothing.
void ecController::componentChecked(pf::Object* sender) {
  auto* box = dynamic_cast<pf::Button*>(sender);
  if (!box || !ecOutlineView) return;
  // Searches depth first and tests children, not the node it starts from, so the root itself is
  // not a result. It is a std::function because a lambda cannot name itself to recurse.
  std::function<ecItem*(ecItem&)> find = [&](ecItem& n) -> ecItem* {
    for (const auto& child : n.children()) {
      if (static_cast<long>(child->itemNum()) == box->tag()) return child.get();
      if (ecItem* deeper = find(*child)) return deeper;
    }
    return nullptr;
  };
  ecItem* node = find(rootItem());
  if (!node) return;
  // The click has flipped the box already; a mixed box becomes checked.
  const int chosen = box->state() == pf::OffState ? 0 : 1;
  outlineView_setObjectValue_forTableColumn_byItem(*ecOutlineView, pf::Value(chosen), nullptr,
                                                   node);
}

// Builds a new view at each request: a check box for "installed", a read-only text field for the
// other columns. The box's action is looked up by name, so "componentChecked:" has to stay listed
// in methods().
pf::Ref<pf::View> ecController::outlineView_viewForTableColumn_item(pf::OutlineView& outline,
                                                                    pf::TableColumn* column,
                                                                    pf::Object* item) {
  ecItem* node = outlineNode(item);
  if (!node || !column) return nullptr;
  if (column->identifier() == "installed") {
    auto box = pf::make<pf::Button>(pf::Rect(0, 0, column->width(), 18));
    box->setButtonType(pf::ButtonType::Switch);
    box->setTag(static_cast<long>(node->itemNum()));
    box->setTarget(this);
    box->setAction(pf::Selector("componentChecked:"));
    outlineView_willDisplayCell_forTableColumn_item(outline, *box, column, item);
    return box;
  }
  // The name stands past the outline's indentation and its disclosure triangle.
  const bool first =
      !outline.tableColumns().empty() && outline.tableColumns().front().get() == column;
  // With a level of 2 and an indentation of 16 the inset is 2 * 16 + 14 = 46. The field's width
  // shrinks by the same 46, so its right edge stays at the column's edge. Columns after the first
  // start at 0.
  const double inset = first ? double(outline.levelForRow(outline.rowForItem(item))) *
                                       outline.indentationPerLevel() +
                                   14
                             : 0;
  auto cell = pf::make<pf::View>(pf::Rect(0, 0, column->width(), 18));
  auto field = pf::make<pf::TextField>(pf::Rect(inset, 0, column->width() - inset, 18));
  field->setEditable(false);
  field->setStringValue(outlineCellText(
      outlineView_objectValueForTableColumn_byItem(outline, column, item).stringValue()));
  cell->addSubview(field);
  return cell;
}
