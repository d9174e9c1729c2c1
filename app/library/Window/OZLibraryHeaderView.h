#pragma once

#include <cstdint>

#include "pf/ui/TableHeaderView.h"

// The header of the reference list's table. It remembers the column under the last
// context-menu click, so that the header menu's commands know which column they act on.
class OZLibraryHeaderView : public pf::TableHeaderView {
 public:
  explicit OZLibraryHeaderView(pf::Rect frame = {});

  pf::Menu* menuForEvent(const pf::Event& e) override;
  // The column under the last context-menu click, -1 when it was over no column.
  std::int64_t menuFromColumn() const { return _nMenuFromColumn; }

 private:
  std::int64_t _nMenuFromColumn = -1;
};
