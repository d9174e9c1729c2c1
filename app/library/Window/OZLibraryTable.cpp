#include "app/library/Window/OZLibraryTable.h"

#include "app/library/Window/LibraryRecordList.h"

void OZLibraryTable::setRecordList(LibraryRecordList* list) {
  m_list = pf::Weak<LibraryRecordList>(list);
}

void OZLibraryTable::mouseDown(const pf::Event& e) {
  LibraryRecordList* list = m_list.get();
  const bool plainClick =
      e.clickCount <= 1 &&
      (e.modifierFlags & (pf::CommandKeyMask | pf::ShiftKeyMask | pf::ControlKeyMask)) == 0;
  if (list && plainClick &&
      list->handleMouseEventInGrid(convertPointFrom(pf::Point{e.x, e.y}, nullptr)))
    return;
  OZKeyFriendlyTable::mouseDown(e);
}
