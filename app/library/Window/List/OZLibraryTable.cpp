/*
 * Offers mouse events to the reference list before the table's own handling, which takes over when
 * the list is gone or declines the click.
 */
#include "app/library/Window/List/OZLibraryTable.h"

#include "app/library/Window/List/LibraryRecordList.h"
#include "pf/ui/Menu.h"
#include "pf/ui/Window.h"

void OZLibraryTable::setRecordList(LibraryRecordList* list) {
  m_list = pf::Weak<LibraryRecordList>(list);
}

void OZLibraryTable::mouseDown(const pf::Event& e) {
  LibraryRecordList* list = m_list.get();
  // Option is not in the mask, so an Option-click still counts as plain.
  const bool plainClick =
      e.clickCount <= 1 &&
      (e.modifierFlags & (pf::CommandKeyMask | pf::ShiftKeyMask | pf::ControlKeyMask)) == 0;
  if (list && plainClick &&
      list->handleMouseEventInGrid(convertPointFrom(pf::Point{e.x, e.y}, nullptr)))
    return;
  OZKeyFriendlyTable::mouseDown(e);
}

pf::Ref<pf::Menu> OZLibraryTable::menuForEvent(const pf::Event& e) {
  LibraryRecordList* list = m_list.get();
  if (!list) return OZKeyFriendlyTable::menuForEvent(e);
  const long row = rowAtPoint(convertPointFrom(pf::Point{e.x, e.y}, nullptr));
  // A click outside the rows gives a negative row, which is still recorded as the clicked one but
  // leaves the selection alone.
  setClickedRow(row);
  if (row >= 0 && !isRowSelected(row)) selectRowIndexes_byExtendingSelection({row}, false);
  if (pf::Window* w = window()) (void)w->makeFirstResponder(this);
  return pf::Ref<pf::Menu>(list->libContextMenu());
}
