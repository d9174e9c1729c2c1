#pragma once

#include "pf/String.h"
#include "pf/Weak.h"
#include "pf/ui/Button.h"
#include "pf/ui/GraphicsContext.h"
#include "pf/ui/TextField.h"
#include "pf/ui/View.h"

// A cell of the groups pane: the group's name, its hot-spot button and its count.
class GroupsTableCellView : public pf::View {
 public:
  using pf::View::View;

  pf::Button* hotSpotButton() const { return hotSpotButton_.get(); }
  void setHotSpotButton(pf::Button* b) { hotSpotButton_ = pf::Weak<pf::Button>(b); }
  pf::TextField* countTextField() const { return countTextField_.get(); }
  void setCountTextField(pf::TextField* f) { countTextField_ = pf::Weak<pf::TextField>(f); }
  // The accessibility label: the standard one, the cell's text.
  pf::String accessibilityLabel() const;

 private:
  pf::Weak<pf::Button> hotSpotButton_;
  pf::Weak<pf::TextField> countTextField_;
};

// The cell above the first group set: a 1-point line along its top.
class GroupsTableTopBorderCellView : public GroupsTableCellView {
 public:
  using GroupsTableCellView::GroupsTableCellView;
  void drawRect(pf::GraphicsContext& context, const pf::Rect& dirty) override;
};

// A separator between rows: a 1-point line across its middle.
class GroupsTableRowSeparatorCellView : public GroupsTableCellView {
 public:
  using GroupsTableCellView::GroupsTableCellView;
  void drawRect(pf::GraphicsContext& context, const pf::Rect& dirty) override;
};
