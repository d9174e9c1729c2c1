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

 private:
  pf::Weak<LibraryRecordList> m_list;
};
