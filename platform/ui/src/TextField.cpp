#include "pf/ui/TextField.h"

#include "pf/NotificationCenter.h"
#include "pf/Utf16.h"
#include "pf/Value.h"
#include "pf/ui/Font.h"
#include "platform/ui/src/UiSupport.h"

namespace pf {

TextField::TextField(Rect frame, const String& text) : Control(frame) {
  if (!text.empty()) setStringValue(text);
}

void TextField::sizeToFit() {
  const double text = Font::systemFontOfSize(Font::systemFontSize())->widthOfString(stringValue());
  setFrameSize(Size{text + 4, frame().height()});
}

void TextField::beginEditingIfNeeded() {
  if (editing_) return;
  editing_ = true;
  NotificationCenter::defaultCenter().post(TextDidBeginEditingNotification,
                                           Value(Ref<Object>(this)));
}

void TextField::userReplaceText(const String& text) {
  if (!editable_ || !isEnabled()) return;
  Ref<TextField> keep(this);
  beginEditingIfNeeded();
  setObjectValue(Value(ui_detail::utf8(text)));
  auto n = Notification::make(TextDidChangeNotification, Value(Ref<Object>(this)));
  Ref<Object> d = delegate_.lock();
  if (auto* td = dynamic_cast<TextFieldDelegate*>(d.get())) td->controlTextDidChange(*n);
  NotificationCenter::defaultCenter().post(n);
}

void TextField::userEndEditing(int movement) {
  Ref<TextField> keep(this);
  if (formatter()) setStringValue(stringValue());  // read back through the formatter
  editing_ = false;
  auto n = Notification::make(
      TextDidEndEditingNotification, Value(Ref<Object>(this)),
      Value::dictionary({{TextMovementKey, Value(static_cast<long long>(movement))}}));
  Ref<Object> d = delegate_.lock();
  if (auto* td = dynamic_cast<TextFieldDelegate*>(d.get())) td->controlTextDidEndEditing(*n);
  NotificationCenter::defaultCenter().post(n);
}

void TextField::keyDown(const Event& e) {
  if (!editable_ || !isEnabled() || (e.modifierFlags & (CommandKeyMask | ControlKeyMask))) {
    Control::keyDown(e);
    return;
  }
  Ref<TextField> keep(this);
  switch (e.keyCode) {
    case 36:  // Return
    case 76:  // Enter
      if (editing_) userEndEditing(ReturnTextMovement);
      performClick(nullptr);
      return;
    case 48:  // Tab
      if (editing_) userEndEditing(TabTextMovement);
      return;
    case 51: {  // Delete
      std::u16string u = stringValue().units();
      if (u.empty()) return;
      std::size_t cut = u.size() - 1;
      if (splitsSurrogatePair(u, cut)) --cut;
      userReplaceText(String(u.substr(0, cut)));
      return;
    }
    default:
      break;
  }
  // Printable characters only; function keys (U+F700...) and controls are not text.
  std::u16string typed;
  for (char16_t c : e.characters)
    if (c >= 0x20 && c != 0x7F && !(c >= 0xF700 && c <= 0xF8FF)) typed += c;
  if (typed.empty()) {
    Control::keyDown(e);
    return;
  }
  userReplaceText(String(stringValue().units() + typed));
}

bool TextField::resignFirstResponder() {
  if (editing_) userEndEditing(OtherTextMovement);
  return true;
}

}  // namespace pf
