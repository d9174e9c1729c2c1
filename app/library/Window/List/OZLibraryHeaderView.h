#pragma once

#include <cstdint>

#include "pf/Weak.h"
#include "pf/ui/TableHeaderView.h"

class LibraryRecordList;

// The header above a reference list's table. It remembers the column under the last
// context-menu click, which tells the list's header menu where an added column goes and
// which column its commands act on.
class OZLibraryHeaderView : public pf::TableHeaderView {
 public:
  explicit OZLibraryHeaderView(pf::Rect frame = {});

  // The list whose header menu the header shows; without one the header's own menu.
  void setRecordList(LibraryRecordList* list) { m_list = pf::Weak<LibraryRecordList>(list); }

  pf::Ref<pf::Menu> menuForEvent(const pf::Event& e) override;
  // The column under the last context-menu click, -1 when it was over no column.
  std::int64_t menuFromColumn() const { return m_menuFromColumn; }

 private:
  pf::Weak<LibraryRecordList> m_list;
  std::int64_t m_menuFromColumn = -1;
};
