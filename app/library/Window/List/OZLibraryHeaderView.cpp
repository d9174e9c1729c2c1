/*
 * Records the column under a context click and hands it to the list before returning the list's
 * menu, whose commands need to know that column.
 */
#include "app/library/Window/List/OZLibraryHeaderView.h"

#include "app/library/Window/List/LibraryRecordList.h"

OZLibraryHeaderView::OZLibraryHeaderView(pf::Rect frame) : pf::TableHeaderView(frame) {}

pf::Ref<pf::Menu> OZLibraryHeaderView::menuForEvent(const pf::Event& e) {
  m_menuFromColumn = columnAtPoint(convertPointFrom(pf::Point{e.x, e.y}, nullptr));
  LibraryRecordList* list = m_list.get();
  if (!list) return pf::TableHeaderView::menuForEvent(e);
  list->setMenuFromColumn(m_menuFromColumn);
  return pf::Ref<pf::Menu>(list->headerMenu());
}
