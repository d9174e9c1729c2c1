#pragma once

#include "pf/ui/TextView.h"

// The field editor of the library and content-manager windows. Print while a text field is
// being edited prints the window, not the text being edited.
class OZCustomPrintView : public pf::TextView {
 public:
  using pf::TextView::TextView;

  // Passes the request to the window, with the same sender.
  void print(pf::Object* sender);

  const pf::MethodTable& methods() const override;
};
