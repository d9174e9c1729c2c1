#pragma once

#include "app/core/Window/OZKeyFriendlyTable.h"
#include "pf/Weak.h"

class LibraryRecordList;

// The table of a reference list: a single click goes to the list first, which takes the
// clicks on rating stars and read marks; any other click selects as usual.
class OZLibraryTable : public OZKeyFriendlyTable {
 public:
  void setRecordList(LibraryRecordList* list);
  void mouseDown(const pf::Event& e) override;
  // A right click names its row (selected alone unless it is selected already), takes the
  // keyboard, so that the menu's commands reach the list, and opens the list's menu.
  pf::Ref<pf::Menu> menuForEvent(const pf::Event& e) override;

 private:
  pf::Weak<LibraryRecordList> m_list;
};
