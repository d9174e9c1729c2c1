/*
 * Notes the column under the pointer before the base class handles the press, sends the action for
 * a single click only, and lets the delegate refuse a selection.
 */
#include "app/preferences/Window/PrefsTableView.h"

#include "pf/Ref.h"

void PrefsTableView::mouseDown(const pf::Event& e) {
  // Holds the table through the call, since the action sent at the end may drop the last other
  // reference.
  pf::Ref<PrefsTableView> keep(this);
  m_clickedColumn = columnAtPoint(convertPointFrom(pf::Point{e.x, e.y}, nullptr));
  pf::TableView::mouseDown(e);
  if (e.clickCount < 2 && !action().text().empty()) (void)sendAction(action(), target());
}

bool PrefsTableView::shouldSelectRow(long row) {
  auto* d = dynamic_cast<PrefsTableViewDelegate*>(delegate());
  return d ? d->tableView_shouldSelectRow(*this, row) : true;
}
