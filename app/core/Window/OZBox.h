#pragma once

#include "pf/ui/Box.h"

// A box whose border is always the palette's dividing-line colour.
class OZBox : public pf::Box {
 public:
  using pf::Box::Box;

  pf::Ref<pf::Color> borderColor() const override;
};
