#pragma once

#include "pf/Object.h"
#include "pf/String.h"

// What the numeric field checks need of a control that shows text. The window
// layer's text field provides it, and posts the control text notifications
// ("NSControlTextDidChangeNotification", "NSControlTextDidEndEditingNotification")
// with itself as their object.
class NumberTextControl : public pf::Object {
 public:
  virtual pf::String stringValue() const = 0;
  virtual void setStringValue(const pf::String& text) = 0;
};
