#pragma once

#include "pf/String.h"
#include "pf/ui/Button.h"

// A borderless button that shows a rating criterion as stars; its value is the text "0" to
// "100". No value means five stars.
class RatingSearchControlCell : public pf::Button {
 public:
  explicit RatingSearchControlCell(pf::Rect frame = {});

  int stars() const { return m_nIndex; }
  void setObjectValue(const pf::Value& value) override;
  // A click at x in the control: the star under it, as the rating views do. False when x
  // lies left of the cell (the button's own tracking then runs).
  bool trackMouseAt(double x);
  const char* imageName() const;

 private:
  int m_nIndex = 5;
};
