/*
 * Holds the hover colour of a row as state and paints it apart from the selection. Mouse entry and
 * exit only swap that colour and ask for a redraw, which fills the row with whatever is held by
 * then. The selection instead picks its colour at each call, from the emphasized flag.
 */
#include "app/library/Window/Groups/GroupsTableRowView.h"

#include "app/core/Window/OZColorExtensions.h"

GroupsTableRowView::GroupsTableRowView(bool highlightOnHover, pf::Rect frame)
    : pf::View(frame), highlightOnHover_(highlightOnHover) {
  trackingArea_ = highlightOnHover_;
}

void GroupsTableRowView::mouseEntered() {
  background_ = OZColorExtensions::ozGroupHoverBackgroundColor();
  setNeedsDisplay(true);
}

void GroupsTableRowView::mouseExited() {
  background_ = pf::Color::clearColor();
  setNeedsDisplay(true);
}

void GroupsTableRowView::drawSelectionInRect(pf::GraphicsContext& context, const pf::Rect&) {
  if (highlightStyle_ == kSelectionHighlightNone) return;
  pf::Ref<pf::Color> color = emphasized_ ? OZColorExtensions::ozFocusedGroupTextBackgroundColor()
                                         : OZColorExtensions::ozSelectedGroupTextBackgroundColor();
  context.fillRect(bounds(), color);
  context.strokeRect(bounds(), color);
}

void GroupsTableRowView::drawRect(pf::GraphicsContext& context, const pf::Rect&) {
  // The colour is null until the mouse first enters or leaves, so an untouched row fills nothing.
  if (background_) context.fillRect(bounds(), background_);
}
