#pragma once

#include "pf/ui/Responder.h"
#include "pf/ui/View.h"

// Whether a responder lies inside a view, whatever kind of responder it is: a view answers
// as views do (itself included), every other responder (a window, a view controller, the
// application) answers no. The panes ask it of a window's first responder.
class OZResponderExtension {
 public:
  static bool isDescendantOf(const pf::Responder* responder, const pf::View& view) {
    const auto* asView = dynamic_cast<const pf::View*>(responder);
    return asView && asView->isDescendantOf(view);
  }
};
