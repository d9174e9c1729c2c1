#pragma once

#include <string>

#include "pf/Ref.h"
#include "pf/Selector.h"
#include "pf/String.h"
#include "pf/Value.h"
#include "pf/Weak.h"
#include "pf/ui/Formatter.h"
#include "pf/ui/View.h"

namespace pf {

// A view the user acts on: it holds a value and sends its action to its target (or, with
// no target, along the responder chain).
class Control : public View {
 public:
  static const std::string TextDidBeginEditingNotification;
  static const std::string TextDidChangeNotification;
  static const std::string TextDidEndEditingNotification;

  explicit Control(Rect frame = {});

  Object* target() const { return target_.get(); }
  void setTarget(Object* target) { target_ = Weak<Object>(target); }
  const Selector& action() const { return action_; }
  void setAction(const Selector& action) { action_ = action; }
  // Sends action to target through the application; false when nobody got it.
  bool sendAction(const Selector& action, Object* target);

  bool isEnabled() const { return enabled_; }
  void setEnabled(bool enabled);

  // The value and its text. With a formatter the text is the formatter's, and text set is
  // read back through it.
  const Value& objectValue() const { return value_; }
  virtual void setObjectValue(const Value& value);
  virtual String stringValue() const;
  virtual void setStringValue(const String& s);
  long long integerValue() const;
  double doubleValue() const;
  void setIntegerValue(long long v) { setObjectValue(Value(v)); }

  Formatter* formatter() const { return formatter_.get(); }
  void setFormatter(const Ref<Formatter>& f) { formatter_ = f; }

  // What a click does: the action goes out when the control is enabled.
  virtual void performClick(Object* sender = nullptr);

  const MethodTable& methods() const override;
  static const MethodTable& classMethods();

 private:
  Weak<Object> target_;
  Selector action_;
  bool enabled_ = true;
  Value value_;
  Ref<Formatter> formatter_;
};

}  // namespace pf
