#pragma once

#include <cstddef>
#include <optional>

#include "pf/Notification.h"
#include "pf/String.h"
#include "pf/Weak.h"
#include "pf/ui/AttributedString.h"
#include "pf/ui/Control.h"
#include "pf/ui/Range.h"
#include "pf/ui/TextEditing.h"

namespace pf {

class TextView;

// What a text field tells its delegate, besides the notifications everyone may observe.
class TextFieldDelegate {
 public:
  virtual ~TextFieldDelegate() = default;
  virtual void controlTextDidChange(const Notification& n) {}
  virtual void controlTextDidEndEditing(const Notification& n) {}
};

// A one-line text field. Typing into it (key events when it is the first responder)
// replaces its selection, which a click, a drag and the arrow keys move (TextEditing), and
// posts the control text notifications, with the field as object; Return, Enter and Tab end
// the editing and send the action. Text set from outside puts the insertion point at its end.
class TextField : public Control, protected TextEditing {
 public:
  // User-info key of the end-of-editing notification, and its values.
  static constexpr const char* TextMovementKey = "NSTextMovement";
  enum TextMovement : int {
    OtherTextMovement = 0,
    TabTextMovement = 0x11,
    BacktabTextMovement = 0x12,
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
  // A password field: drawn as one bullet per character, never copied or cut.
  bool isSecure() const { return secure_; }
  void setSecure(bool b) { secure_ = b; }
  // The text as drawn and measured: the string value, or its bullets in a secure field.
  String displayedString() const;
  // Held weakly; a pf::Object that implements TextFieldDelegate.
  Object* delegate() const { return delegate_.get(); }
  void setDelegate(Object* d) { delegate_ = Weak<Object>(d); }

  bool acceptsFirstResponder() const override { return isEnabled() && isSelectable(); }
  // While the field has the keyboard, its window's field editor holds what it shows (the
  // displayed string and the selection) and the display draws the field's text through the
  // editor's layout manager. Null when the field is not first responder or its window has
  // no field editor.
  TextView* currentEditor() const;
  void setObjectValue(const Value& value) override;
  // Styled text given as the value (an AttributedString); null for plain text.
  Ref<AttributedString> attributedStringValue() const;
  void setAttributedStringValue(const AttributedString& text);
  // The field keeps the styles of its text (links among them): a click on a link of a
  // field that is not being edited opens it through the workspace.
  bool allowsEditingTextAttributes() const { return allowsTextAttributes_; }
  void setAllowsEditingTextAttributes(bool b) { allowsTextAttributes_ = b; }

  // The selection in the text (UTF-16 units, never cutting a surrogate pair); empty, it is
  // the insertion point.
  Range selectedRange() const { return selection_; }
  void setSelectedRange(Range range);
  // As wide as its text in the system font plus the cell's 2-point insets.
  void sizeToFit() override;
  void keyDown(const Event& e) override;
  void mouseDown(const Event& e) override;
  void mouseDragged(const Event& e) override;
  bool becomeFirstResponder() override;
  bool resignFirstResponder() override;

  // The edit actions, on the selection.
  void selectAll(Object* sender);
  void copy(Object* sender);
  void cut(Object* sender);
  void paste(Object* sender);
  const MethodTable& methods() const override;
  static const MethodTable& classMethods();

  // Edits as typing does: replaces the text and posts the change notice.
  void userReplaceText(const String& text);
  // Edits part of the text as typing does; the insertion point follows the new text.
  void userReplaceCharacters(Range range, const String& text);
  // Ends the editing with a movement (posts "did end editing").
  void userEndEditing(int movement = OtherTextMovement);

 private:
  void beginEditingIfNeeded();
  // Gives the field editor what the field shows now.
  void updateFieldEditor();
  // The typed text in place of the whole, the insertion point placed (at the end without
  // one) before the change is told.
  void replaceTypedText(const String& text, std::optional<std::size_t> insertionPoint);

  View& editedView() override { return *this; }
  String editedText() const override { return stringValue(); }
  Range editedSelection() const override { return selection_; }
  void selectEdited(Range range) override { setSelectedRange(range); }
  bool replaceEdited(Range range, const String& text) override;
  bool isEditedTextEditable() const override { return editable_ && isEnabled(); }
  bool isEditedTextMultiline() const override { return false; }
  bool isEditedTextCopyable() const override { return !secure_; }
  std::size_t modelCharacterIndexAt(Point point) const override;
  Rect modelInsertionPointRect(std::size_t index) const override;

  bool editable_ = true;
  bool selectable_ = true;
  bool allowsTextAttributes_ = false;
  bool editing_ = false;
  bool secure_ = false;
  String placeholder_;
  Weak<Object> delegate_;
  Range selection_;
  Weak<TextView> editor_;
};

}  // namespace pf
