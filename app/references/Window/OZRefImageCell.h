#pragma once

#include "app/references/Window/OZRefItemCell.h"

// The row of the figure of a reference; the figure commands of the table work on it.
class OZRefImageCell : public OZRefItemCell {
 public:
  using OZRefItemCell::OZRefItemCell;
};
