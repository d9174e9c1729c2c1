#include "app/library/Window/OZLibraryHeaderView.h"

#include "app/library/Window/LibraryRecordList.h"

OZLibraryHeaderView::OZLibraryHeaderView(pf::TableView* table, LibraryRecordList* list)
    : m_table(table), m_list(list) {}

pf::Menu* OZLibraryHeaderView::menuForEvent(const pf::Event& e) {
  pf::TableView* table = m_table.get();
  // The header runs along the table: a point of the header is the table's at the same x.
  const pf::Point here = convertPointFrom(pf::Point{e.x, e.y}, nullptr);
  m_menuFromColumn = table ? table->columnAtPoint(pf::Point{here.x, 0}) : -1;
  LibraryRecordList* list = m_list.get();
  if (!list) return nullptr;
  list->setMenuFromColumn(m_menuFromColumn);
  return list->headerMenu();
}

void OZLibraryHeaderView::rightMouseDown(const pf::Event& e) {
  (void)menuForEvent(e);
}
