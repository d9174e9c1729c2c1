#pragma once

#include "pf/Notification.h"
#include "pf/String.h"
#include "pf/Weak.h"
#include "pf/ui/Control.h"

namespace pf {

// What a text field tells its delegate, besides the notifications everyone may observe.
class TextFieldDelegate {
 public:
  virtual ~TextFieldDelegate() = default;
  virtual void controlTextDidChange(const Notification& n) {}
  virtual void controlTextDidEndEditing(const Notification& n) {}
};

// A one-line text field. Typing into it (key events when it is the first responder)
// edits its text at the end and posts the control text notifications, with the field as
// object; Return, Enter and Tab end the editing and send the action.
class TextField : public Control {
 public:
  // User-info key of the end-of-editing notification, and its values.
  static constexpr const char* TextMovementKey = "NSTextMovement";
  enum TextMovement : int {
    OtherTextMovement = 0,
    TabTextMovement = 0x11,
    ReturnTextMovement = 0x10
  };

  explicit TextField(Rect frame = {}, const String& text = {});

  bool isEditable() const { return editable_; }
  void setEditable(bool b) { editable_ = b; }
  bool isSelectable() const { return selectable_ || editable_; }
  void setSelectable(bool b) { selectable_ = b; }
  const String& placeholderString() const { return placeholder_; }
  void setPlaceholderString(const String& s) { placeholder_ = s; }
  bool isEditing() const { return editing_; }
  // Held weakly; a pf::Object that implements TextFieldDelegate.
  Object* delegate() const { return delegate_.get(); }
  void setDelegate(Object* d) { delegate_ = Weak<Object>(d); }

  bool acceptsFirstResponder() const override { return isEnabled() && isSelectable(); }
  // As wide as its text in the system font plus the cell's 2-point insets.
  void sizeToFit() override;
  void keyDown(const Event& e) override;
  bool resignFirstResponder() override;

  // Edits as typing does: replaces the text and posts the change notice.
  void userReplaceText(const String& text);
  // Ends the editing with a movement (posts "did end editing").
  void userEndEditing(int movement = OtherTextMovement);

 private:
  void beginEditingIfNeeded();

  bool editable_ = true;
  bool selectable_ = true;
  bool editing_ = false;
  String placeholder_;
  Weak<Object> delegate_;
};

}  // namespace pf
