/*
 * Gives the groups pane's cells their accessibility text and draws its two divider cells, whose
 * lines span the full width in the same colour whatever part is being redrawn.
 */
#include "app/library/Window/GroupsTableCellView.h"

#include "app/core/Window/OZColorExtensions.h"

pf::String GroupsTableCellView::accessibilityLabel() const {
  // The first text field that is not the count wins, so the order of subviews matters.
  for (const pf::Ref<pf::View>& v : subviews())
    if (auto* field = dynamic_cast<pf::TextField*>(v.get()); field && field != countTextField())
      return field->stringValue();
  return pf::String();
}

void GroupsTableTopBorderCellView::drawRect(pf::GraphicsContext& context, const pf::Rect&) {
  const pf::Rect b = bounds();
  context.strokeLine(pf::Point{b.minX(), b.maxY()}, pf::Point{b.maxX(), b.maxY()}, 1,
                     OZColorExtensions::ozSidebarDividingLineColor());
}

void GroupsTableRowSeparatorCellView::drawRect(pf::GraphicsContext& context, const pf::Rect&) {
  const pf::Rect b = bounds();
  const double midY = b.minY() + b.height() / 2;
  context.strokeLine(pf::Point{b.minX(), midY}, pf::Point{b.maxX(), midY}, 1,
                     OZColorExtensions::ozSidebarDividingLineColor());
}
