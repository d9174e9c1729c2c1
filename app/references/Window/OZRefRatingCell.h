#pragma once

#include "app/references/Window/OZRefItemCell.h"

// The row of the rating of a reference, which never makes the reference changed.
class OZRefRatingCell : public OZRefItemCell {
 public:
  using OZRefItemCell::OZRefItemCell;
};
