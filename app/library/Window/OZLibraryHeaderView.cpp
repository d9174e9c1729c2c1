#include "app/library/Window/OZLibraryHeaderView.h"

OZLibraryHeaderView::OZLibraryHeaderView(pf::Rect frame) : pf::TableHeaderView(frame) {}

pf::Menu* OZLibraryHeaderView::menuForEvent(const pf::Event& e) {
  _nMenuFromColumn = columnAtPoint(convertPointFrom(pf::Point{e.x, e.y}, nullptr));
  return pf::TableHeaderView::menuForEvent(e);
}
