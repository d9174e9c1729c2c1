#pragma once

#include "app/core/Window/FocusBrodcastingTV.h"

// The text field of a container row: a rich text view that hands the table's keys to the
// window. Return and Enter go to the window (unless an input method is composing), Tab and
// Shift-Tab walk the key-view loop, Home and End ask the table for its first and last row.
class FieldPlayingTV : public FocusBrodcastingTV {
 public:
  static constexpr long kTag = 6;
  static constexpr const char* kJumpToFirstRow = "JumpToFirstRow";
  static constexpr const char* kJumpToLastRow = "JumpToLastRow";

  explicit FieldPlayingTV(pf::Rect frame = {});
  void keyDown(const pf::Event& e) override;
};
