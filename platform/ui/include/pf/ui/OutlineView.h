#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "pf/Ref.h"
#include "pf/Weak.h"
#include "pf/ui/TableView.h"

namespace pf {

class OutlineView;

// What an outline asks of its data source; items are objects, the root is null.
class OutlineViewDataSource {
 public:
  virtual ~OutlineViewDataSource() = default;
  virtual long outlineView_numberOfChildrenOfItem(OutlineView& outline, Object* item) = 0;
  virtual Ref<Object> outlineView_child_ofItem(OutlineView& outline, long index, Object* item) = 0;
  virtual bool outlineView_isItemExpandable(OutlineView& outline, Object* item) = 0;

  // Drag and drop by items, none by default. A drag of these items starts: whether it may.
  virtual bool outlineView_writeItems_toPasteboard(OutlineView& outline,
                                                   const std::vector<Object*>& items,
                                                   Pasteboard& pasteboard) {
    return false;
  }
  // A drop proposed on an item (child index -1) or between the children of an item (null:
  // the root) before the child at that index; the answer is the operation allowed (the source
  // may retarget with setDropItem_dropChildIndex).
  virtual DragOperation outlineView_validateDrop_proposedItem_proposedChildIndex(
      OutlineView& outline, const DraggingInfo& info, Object* item, long childIndex) {
    return DragOperation::None;
  }
  virtual bool outlineView_acceptDrop_item_childIndex(OutlineView& outline,
                                                      const DraggingInfo& info, Object* item,
                                                      long childIndex) {
    return false;
  }
  virtual void outlineView_draggingSession_endedAtPoint_operation(OutlineView& outline,
                                                                  Point screenPoint,
                                                                  DragOperation operation) {}
};

// What an outline asks of its delegate (the table's delegate, a pf::Object implementing this),
// each with the standard answer by default.
class OutlineViewDelegate {
 public:
  virtual ~OutlineViewDelegate() = default;
  // The view that shows an item in a column (kept until the next reload of the items); none:
  // the data source's value is shown.
  virtual Ref<View> outlineView_viewForTableColumn_item(OutlineView& outline, TableColumn* column,
                                                        Object* item) {
    return nullptr;
  }
  // The view behind an item's row (its background and highlight); none: the standard row.
  virtual Ref<View> outlineView_rowViewForItem(OutlineView& outline, Object* item) {
    return nullptr;
  }
  // Whether an item's row may be selected.
  virtual bool outlineView_shouldSelectItem(OutlineView& outline, Object* item) { return true; }
  // The height of an item's row; 0 or less keeps the outline's row height.
  virtual double outlineView_heightOfRowByItem(OutlineView& outline, Object* item) { return 0; }
  // Whether an item may expand now; asked before every expansion.
  virtual bool outlineView_shouldExpandItem(OutlineView& outline, Object* item) { return true; }
  // Told before an item expands or collapses.
  virtual void outlineViewItemWillExpand(OutlineView& outline, Object* item) {}
  virtual void outlineViewItemWillCollapse(OutlineView& outline, Object* item) {}
};

// A table whose rows are a tree's items: the root's children, and the children of every
// expanded item below it, one level deeper each. Items are kept until the next reload.
class OutlineView : public TableView, public TableViewDataSource {
 public:
  // Identifier of the disclosure button's view.
  static constexpr const char* DisclosureButtonKey = "NSOutlineViewDisclosureButtonKey";

  explicit OutlineView(Rect frame = {});

  // The outline's own data source (weak; a pf::Object implementing OutlineViewDataSource).
  Object* outlineDataSource() const { return outlineSource_.get(); }
  void setOutlineDataSource(Object* ds);
  // Asks the tree again; expanded items that are still there stay expanded.
  void reloadItems();

  virtual void expandItem_expandChildren(Object* item, bool expandChildren);
  virtual void collapseItem_collapseChildren(Object* item, bool collapseChildren);
  bool isItemExpanded(Object* item) const { return expanded_.count(item) != 0; }
  bool isExpandable(Object* item);
  Object* itemAtRow(long row) const;
  long rowForItem(Object* item) const;
  long levelForRow(long row) const;
  double indentationPerLevel() const { return indentation_; }
  void setIndentationPerLevel(double d) { indentation_ = d; }
  // Where the disclosure triangle of a row is drawn: empty for a row that does not expand.
  virtual Rect frameOfOutlineCellAtRow(long row);
  // The colour of the disclosure triangles; none: the text colour. An outline drawn on a
  // background of its own gives the colour its rows' text has there.
  virtual Ref<Color> disclosureColor() const { return nullptr; }

  // The cell view the delegate gives for a row's item in a column, made once per item until
  // the items are reloaded (or dropped with forgetViewOfItem); none when the delegate gives
  // none, or when it was not made yet and make is false.
  View* viewAtColumn_row_makeIfNecessary(long column, long row, bool make);
  // The row view the delegate gives for a row's item, kept as the cell views are.
  View* rowViewAtRow_makeIfNecessary(long row, bool make);
  // Drops the views made for an item, so that the next asks the delegate again.
  void forgetViewsOfItem(Object* item);

  // The view for an identifier, from the builder registered for it (null without one).
  virtual Ref<View> makeViewWithIdentifier_owner(const std::string& identifier, Object* owner);
  void registerViewBuilder(const std::string& identifier, std::function<Ref<View>()> builder);

  // The drop lands on the item (index -1) or before its child at the index.
  void setDropItem_dropChildIndex(Object* item, long childIndex);
  // The parent item of a row (null: the root) and the row's index among its children.
  Object* parentForRow(long row, long& childIndex) const;

  long numberOfRowsInTableView(TableView& table) override { return long(rows_.size()); }
  bool tableView_writeRows_toPasteboard(TableView& table, const std::vector<long>& rows,
                                        Pasteboard& pasteboard) override;
  DragOperation tableView_validateDrop_proposedRow_proposedDropOperation(
      TableView& table, const DraggingInfo& info, long row,
      TableViewDropOperation operation) override;
  bool tableView_acceptDrop_row_dropOperation(TableView& table, const DraggingInfo& info, long row,
                                              TableViewDropOperation operation) override;
  void draggingSession_endedAtPoint_operation(Point screenPoint, DragOperation operation) override;
  Value tableView_objectValueForTableColumn_row(TableView&, TableColumn&, long row) override;

  // A press on a cell whose view is an enabled button (a check box) selects the row and
  // clicks the button, as the button would be clicked where it stands.
  void mouseDown(const Event& e) override;

 protected:
  // Rows take the delegate's heights when it answers for items.
  bool shouldSelectRow(long row) override;
  bool hasVariableRowHeights() const override;
  double heightOfRow(long row) override;

 private:
  struct Row {
    Ref<Object> item;
    long level;
  };
  OutlineViewDataSource* outlineSource() const;
  OutlineViewDelegate* outlineDelegate() const;
  void addChildren(Object* parent, long level);
  // The drop proposed at a row, as an item and a child index.
  void dropTarget(long row, TableViewDropOperation operation, Object*& item, long& index) const;

  Weak<Object> outlineSource_;
  std::vector<Row> rows_;
  std::set<const Object*> expanded_;
  double indentation_ = 16;
  std::map<std::string, std::function<Ref<View>()>> builders_;
  // Views made for items: by item, the cell views by column and the row view.
  struct ItemViews {
    Ref<Object> item;
    std::map<const TableColumn*, Ref<View>> cells;
    Ref<View> row;
  };
  std::map<const Object*, ItemViews> views_;
};

}  // namespace pf
