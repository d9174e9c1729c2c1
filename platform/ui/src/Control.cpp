/*
 * Keeps the value, formatter and enabled state behind a control, and turns clicks into actions
 * sent through the shared Application. A new value or enabled state is stored first and then
 * reported to notifyChange; a setter given the current state returns without reporting. Text goes
 * through the formatter in both directions when there is one. Numeric reads of a value that is not
 * a number fall back to the digits at the start of its text.
 */
#include "pf/ui/Control.h"

#include "pf/ui/AttributedString.h"

#include <charconv>
#include <cstdio>

#include "pf/MethodTable.h"
#include "pf/ui/Application.h"
#include "pf/ui/RenderHook.h"
#include "platform/ui/src/UiSupport.h"

namespace pf {

const std::string Control::TextDidBeginEditingNotification =
    "NSControlTextDidBeginEditingNotification";
const std::string Control::TextDidChangeNotification = "NSControlTextDidChangeNotification";
const std::string Control::TextDidEndEditingNotification = "NSControlTextDidEndEditingNotification";

namespace {

// The leading number of a text, as the platform's numeric reads take it: spaces, a sign,
// digits (and for doubles a fraction); 0 when there is none.
double leadingNumber(const std::string& s, bool fraction) {
  std::size_t i = s.find_first_not_of(" \t\n");
  if (i == std::string::npos) return 0;
  std::size_t start = i;
  if (s[i] == '+' || s[i] == '-') ++i;
  // Reading stops at the first character that does not fit, so "12 apples" gives 12, and "12.7"
  // gives 12 or 12.7 depending on fraction.
  while (i < s.size() && s[i] >= '0' && s[i] <= '9')
    ++i;
  if (fraction && i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9')
      ++i;
  }
  std::string num = s.substr(start, i - start);
  // std::from_chars accepts a leading minus but not a leading plus, so the plus has to go first.
  if (!num.empty() && num[0] == '+') num.erase(0, 1);
  // The zero set here is the result when from_chars finds no digits, as with a lone sign.
  double d = 0;
  std::from_chars(num.data(), num.data() + num.size(), d);
  return d;
}

}  // namespace

Control::Control(Rect frame) : View(frame) {}

bool Control::sendAction(const Selector& action, Object* target) {
  if (!action) return false;
  return Application::shared().sendAction(action, target, this);
}

void Control::setEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  notifyChange(*this, Change::Enabled);
}

void Control::setObjectValue(const Value& value) {
  if (value == value_) return;
  value_ = value;
  notifyChange(*this, Change::Value);
}

String Control::stringValue() const {
  if (formatter_) return formatter_->stringForObjectValue(value_);
  if (value_.isString()) return ui_detail::fromUtf8(value_.stringValue());
  if (value_.isInteger()) return ui_detail::fromUtf8(std::to_string(value_.integerValue()));
  if (value_.isReal()) {
    char buf[64];
    // Fifteen significant digits keep 0.1 printing as "0.1"; seventeen would show
    // 0.10000000000000001.
    std::snprintf(buf, sizeof buf, "%.15g", value_.realValue());
    return ui_detail::fromUtf8(buf);
  }
  if (value_.isBool()) return ui_detail::fromUtf8(value_.boolValue() ? "1" : "0");
  if (Ref<AttributedString> styled =
          value_.isObject() ? value_.objectAs<AttributedString>() : nullptr)
    return styled->string();
  return String();
}

void Control::setStringValue(const String& s) {
  if (formatter_) {
    if (auto v = formatter_->objectValueForString(s)) {
      setObjectValue(*v);
      return;
    }
  }
  // Reached without a formatter, and also when the formatter cannot read the text: the text itself
  // then becomes the value.
  setObjectValue(Value(ui_detail::utf8(s)));
}

long long Control::integerValue() const {
  if (value_.isNumber() || value_.isBool()) return value_.integerValue(value_.boolValue());
  return static_cast<long long>(leadingNumber(ui_detail::utf8(stringValue()), false));
}

double Control::doubleValue() const {
  if (value_.isNumber()) return value_.realValue();
  return leadingNumber(ui_detail::utf8(stringValue()), true);
}

void Control::performClick(Object*) {
  if (!enabled_ || isHiddenOrHasHiddenAncestor()) return;
  // The action may release the last outside reference to this control, so one is held until
  // sendAction returns.
  Ref<Control> keep(this);
  sendAction(action_, target());
}

const MethodTable& Control::classMethods() {
  // Built once, on the first call, and chained to the View table so that inherited actions are
  // still found.
  static const auto t = MethodTable::of<Control>(View::classMethods())
                            .action("performClick:", &Control::performClick);
  return t;
}

const MethodTable& Control::methods() const {
  return classMethods();
}

}  // namespace pf
