#pragma once

#include "pf/ui/TextView.h"

// The field editor of the library and content-manager windows. Print while a text field is
// being edited prints the window, not the text being edited.
class OZCustomPrintView : public pf::TextView {
 public:
  using pf::TextView::TextView;

  bool isFieldEditor() const { return fieldEditor_; }
  void setFieldEditor(bool b) { fieldEditor_ = b; }

  // Passes the request to the window, with the same sender.
  void print(pf::Object* sender);

  const pf::MethodTable& methods() const override;

 private:
  bool fieldEditor_ = false;
};
