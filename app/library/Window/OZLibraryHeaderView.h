#pragma once

#include "pf/Weak.h"
#include "pf/ui/Menu.h"
#include "pf/ui/TableView.h"
#include "pf/ui/View.h"

class LibraryRecordList;

// The header above a reference list's table: its context menu adds and removes columns,
// and it remembers the column it was opened over, which tells the list where an added
// column goes.
class OZLibraryHeaderView : public pf::View {
 public:
  OZLibraryHeaderView(pf::TableView* table, LibraryRecordList* list);

  // Notes the column under the event (-1 when none) for the list, and answers the list's
  // header menu.
  pf::Menu* menuForEvent(const pf::Event& e);
  void rightMouseDown(const pf::Event& e) override;
  long menuFromColumn() const { return m_menuFromColumn; }

 private:
  pf::Weak<pf::TableView> m_table;
  pf::Weak<LibraryRecordList> m_list;
  long m_menuFromColumn = -1;
};
