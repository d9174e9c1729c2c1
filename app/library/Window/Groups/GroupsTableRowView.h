#pragma once

#include "pf/Ref.h"
#include "pf/ui/Color.h"
#include "pf/ui/GraphicsContext.h"
#include "pf/ui/View.h"

// A row of the groups pane: lit in the hover colour while the mouse is over it (when made
// for hovering), and filled in the palette's selection colours when selected.
class GroupsTableRowView : public pf::View {
 public:
  // The selection highlight style that draws nothing.
  static constexpr int kSelectionHighlightNone = -1;

  // With hover mode, a tracking area over the row's bounds reports entry and exit.
  explicit GroupsTableRowView(bool highlightOnHover, pf::Rect frame = {});
  static pf::Ref<GroupsTableRowView> initWithHoverMode(bool highlightOnHover) {
    return pf::make<GroupsTableRowView>(highlightOnHover);
  }

  bool highlightOnHover() const { return highlightOnHover_; }
  bool hasTrackingArea() const { return trackingArea_; }
  // The tracking area follows the row's bounds.
  pf::Rect trackingRect() const { return trackingArea_ ? bounds() : pf::Rect(); }

  void mouseEntered();
  void mouseExited();
  pf::Color* backgroundColor() const { return background_.get(); }

  int selectionHighlightStyle() const { return highlightStyle_; }
  void setSelectionHighlightStyle(int style) { highlightStyle_ = style; }
  // Emphasized while the outline is the focused view.
  bool isEmphasized() const { return emphasized_; }
  void setEmphasized(bool b) { emphasized_ = b; }
  void drawSelectionInRect(pf::GraphicsContext& context, const pf::Rect& dirty);
  // The hover colour while the mouse is over the row.
  void drawRect(pf::GraphicsContext& context, const pf::Rect& dirty) override;

 private:
  bool highlightOnHover_;
  bool trackingArea_ = false;
  pf::Ref<pf::Color> background_;
  int highlightStyle_ = 0;
  bool emphasized_ = false;
};
