#pragma once

#include "app/core/Window/TiledMultiviewColumn.h"

class ContainerView;

// A column of container rows that the rows' own buttons add to and remove from. The rows
// keep their own sizes; a column taller than 20 points always fits its rows exactly.
class TiledContainerColumn : public TiledMultiviewColumn {
 public:
  static constexpr double kRowHeight = 28.0;
  static constexpr float kFitThreshold = 20.0f;

  using TiledMultiviewColumn::TiledMultiviewColumn;

  pf::Ref<TitledTextView> createCellViewWithFrame(pf::Rect frame) override;
  // A new row below the given one (the key-view loop spliced in), or at the bottom.
  void addRowWithView(ContainerView* row);
  // Nothing for a row the column does not hold.
  void deleteRowWithView(ContainerView* row);
  void reshuffleViews() override;
  ContainerView* containerRowAt(std::int32_t row) const;
};
