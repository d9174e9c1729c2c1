/*
 * Stacks container rows from the top down and lets a row add a neighbour or remove itself. Each
 * new row is given the column as its table, which is how its controller reaches back here. Adding
 * a row links it into the key-view loop, puts it in the list and then restacks, so the list's
 * order decides the final positions.
 */
#include "app/references/Window/Fields/TiledContainerColumn.h"

#include <algorithm>

#include "app/references/Window/Fields/ContainerController.h"
#include "app/references/Window/Fields/ContainerView.h"

namespace {
// Set while any container column stacks its rows.
bool gContainerColumnStacking = false;
}  // namespace

pf::Ref<TitledTextView> TiledContainerColumn::createCellViewWithFrame(pf::Rect frame) {
  auto row = TitledTextView::create<ContainerView>(frame);
  if (ContainerController* controller = row->controller()) controller->setTable(this);
  return row;
}

ContainerView* TiledContainerColumn::containerRowAt(std::int32_t row) const {
  return dynamic_cast<ContainerView*>(rowAt(row));
}

void TiledContainerColumn::addRowWithView(ContainerView* given) {
  auto& rows = items();
  auto at = std::find_if(rows.begin(), rows.end(), [&](const pf::Ref<TitledTextView>& r) {
    return given && r.get() == given;
  });
  const bool found = at != rows.end();
  double top = 0;
  if (found) {
    // With rows of 28, 28 and 40, a new row after the second starts at 56, and one without a given
    // row at 96.
    top = given->frame().minY() + given->frame().height();
  } else {
    for (const auto& r : rows)
      top += r->frame().height();
  }
  pf::Ref<TitledTextView> made =
      createCellViewWithFrame(pf::Rect(0, top, frame().width(), kRowHeight));
  auto* row = dynamic_cast<ContainerView*>(made.get());
  if (!row) return;
  if (found && given->controller() && row->controller()) {
    ContainerController& before = *given->controller();
    ContainerController& added = *row->controller();
    // The loop A to B becomes A to new to B. The new row's end is linked first, because the next
    // step overwrites the link from A that is read here.
    if (pf::View* last = added.rightMostView())
      last->setNextKeyView(before.rightMostView() ? before.rightMostView()->nextKeyView()
                                                  : nullptr);
    if (pf::View* end = before.rightMostView()) end->setNextKeyView(added.leftMostView());
  }
  addSubview(made);
  if (found)
    rows.insert(at + 1, made);
  else
    rows.push_back(made);
  made->setPostsFrameChangedNotifications(true);
  setSubviewResizingMask(*made);
  observeRow(*made);
  reshuffleViews();
  setNeedsDisplay(true);
}

void TiledContainerColumn::deleteRowWithView(ContainerView* row) {
  const auto& rows = items();
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i].get() == row) {
      deleteRow(static_cast<std::int32_t>(i));
      // The deletion changes the list being walked, so the loop must stop here.
      return;
    }
}

void TiledContainerColumn::reshuffleViews() {
  // Moving a row or resizing the column can send frame notices that ask for another stacking; such
  // a nested call returns at once.
  if (gContainerColumnStacking) return;
  gContainerColumnStacking = true;
  float top = 0;
  auto rows = items();  // a row's frame notices may change the list
  for (const auto& r : rows) {
    r->setFrameOrigin(pf::Point{0, top});
    top = static_cast<float>(top + r->frame().height());
  }
  const pf::Rect f = frame();
  // Rows of 28 and 28 shrink a column of 100 to 56. Rows totalling 15 grow a column of 10 to 15
  // but leave one of 40 alone.
  if (top > kFitThreshold || top > f.height()) {
    const bool autoresizes = autoresizesSubviews();
    setAutoresizesSubviews(false);
    setFrame(pf::Rect(f.origin, pf::Size{f.width(), top}));
    setAutoresizesSubviews(autoresizes);
  }
  gContainerColumnStacking = false;
}
