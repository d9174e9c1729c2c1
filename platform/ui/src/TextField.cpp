/*
 * Implements a one-line text control whose text lives in the control's value, while a text view
 * borrowed from the window only mirrors it. Typed input runs from keyDown through
 * userReplaceCharacters, which builds the proposed string and asks the formatter, to
 * replaceTypedText, which stores it, places the insertion point and tells the delegate, then the
 * notification center. The selection is changed in setSelectedRange, which also refreshes the
 * mirror. The editing_ flag pairs one begin notice with one end notice. Positions count UTF-16
 * units.
 */
#include "pf/ui/TextField.h"

#include <algorithm>

#include "pf/MethodTable.h"
#include "pf/NotificationCenter.h"
#include "pf/Runtime.h"
#include "pf/Utf16.h"
#include "pf/Value.h"
#include "pf/Workspace.h"
#include "pf/ui/Font.h"
#include "pf/ui/RenderHook.h"
#include "pf/ui/TextView.h"
#include "pf/ui/Window.h"
#include "platform/ui/src/UiSupport.h"

namespace pf {

TextField::TextField(Rect frame, const String& text) : Control(frame) {
  if (!text.empty()) setStringValue(text);
}

String TextField::displayedString() const {
  // One bullet per UTF-16 unit, so an offset found in the displayed string is also valid in the
  // real one: four units show as four bullets, and selection_ fits both.
  if (!secure_) return stringValue();
  return String(std::u16string(stringValue().length(), u'\u2022'));
}

void TextField::sizeToFit() {
  const double text =
      Font::systemFontOfSize(Font::systemFontSize())->widthOfString(displayedString());
  // The 4 points are the 2-point insets on both sides; updateFieldEditor takes the same 4 off
  // again.
  setFrameSize(Size{text + 4, frame().height()});
}

void TextField::setObjectValue(const Value& value) {
  Control::setObjectValue(value);
  // Text from outside: the insertion point goes to its end.
  setSelectedRange(Range{stringValue().length(), 0});
}

Ref<AttributedString> TextField::attributedStringValue() const {
  return objectValue().isObject() ? objectValue().objectAs<AttributedString>() : nullptr;
}

void TextField::setAttributedStringValue(const AttributedString& text) {
  setObjectValue(Value(Ref<Object>(make<AttributedString>(text))));
}

TextView* TextField::currentEditor() const {
  return editor_.get();
}

void TextField::updateFieldEditor() {
  TextView* editor = editor_.get();
  if (!editor) return;
  // One line from the text's start, as wide as the room inside the cell's insets.
  editor->setContainerLineFragmentPadding(0);
  editor->setTextContainerInset(Size{});
  editor->setFrameSize(Size{std::max(0.0, bounds().width() - 4), bounds().height()});
  const String shown = displayedString();
  // Setting the string resets the view's selection and marked text and sends a change, so it
  // happens only when the text differs; the selection must follow it.
  if (editor->string() != shown) editor->setString(shown);
  editor->setSelectedRange(selection_);
}

bool TextField::becomeFirstResponder() {
  // Dropped first, so a field without a window, or one that is disabled or not selectable, ends up
  // with no editor and the update below does nothing.
  editor_ = Weak<TextView>();
  if (Window* w = window(); w && isSelectable() && isEnabled())
    editor_ = Weak<TextView>(w->fieldEditor_forObject(true, this));
  updateFieldEditor();
  return true;
}

// Clamps to the text and widens to whole surrogate pairs. With units a, high, low, b, the range
// {2, 1} starts inside the pair and becomes {1, 2}.
void TextField::setSelectedRange(Range range) {
  const std::u16string u = stringValue().units();
  std::size_t start = std::min(range.location, u.size());
  std::size_t end = start + std::min(range.length, u.size() - start);
  if (splitsSurrogatePair(u, start)) --start;
  if (end > start && splitsSurrogatePair(u, end)) ++end;
  const Range next{start, end - start};
  // The text may have changed under an unchanged selection, so the mirror is refreshed even here;
  // only the notice is left out.
  if (next == selection_) {
    updateFieldEditor();
    return;
  }
  selection_ = next;
  updateFieldEditor();
  notifyChange(*this, Change::Selection);
}

void TextField::beginEditingIfNeeded() {
  if (editing_) return;
  // Set before posting, so an edit made by an observer does not announce the beginning again;
  // userEndEditing clears it.
  editing_ = true;
  NotificationCenter::defaultCenter().post(TextDidBeginEditingNotification,
                                           Value(Ref<Object>(this)));
}

void TextField::userReplaceText(const String& text) {
  replaceTypedText(text, std::nullopt);
}

void TextField::replaceTypedText(const String& text, std::optional<std::size_t> insertionPoint) {
  if (!editable_ || !isEnabled()) return;
  // Delegate and observers may drop the last reference to the field, so it is held until the
  // method returns.
  Ref<TextField> keep(this);
  beginEditingIfNeeded();
  // This puts the insertion point at the end. For x typed at 1 in "abc" that would be 4, and the
  // next step moves it to 2.
  setObjectValue(Value(ui_detail::utf8(text)));
  // Placed before anyone hears of the change.
  if (insertionPoint) setSelectedRange(Range{*insertionPoint, 0});
  auto n = Notification::make(TextDidChangeNotification, Value(Ref<Object>(this)));
  Ref<Object> d = delegate_.lock();
  if (auto* td = dynamic_cast<TextFieldDelegate*>(d.get())) td->controlTextDidChange(*n);
  NotificationCenter::defaultCenter().post(n);
}

void TextField::userReplaceCharacters(Range range, const String& text) {
  if (!editable_ || !isEnabled()) return;
  const std::u16string u = stringValue().units();
  const std::size_t start = std::min(range.location, u.size());
  const std::size_t length = std::min(range.length, u.size() - start);
  // For "abcd", range {1, 2} and text "x" this gives "axd", and the insertion point goes to 1 + 1
  // = 2.
  std::u16string next = u.substr(0, start);
  next += text.units();
  next += u.substr(start + length);
  String proposed(next);
  // The formatter judges the whole proposed string before anything is stored, so a refusal leaves
  // text and selection alone and does not begin editing.
  if (Formatter* f = formatter()) {
    String replacement;
    if (!f->isPartialStringValid_newEditingString_errorDescription(proposed, &replacement, nullptr))
      return;  // the keystroke is refused
  }
  replaceTypedText(proposed, start + text.length());
}

bool TextField::replaceEdited(Range range, const String& text) {
  if (!editable_ || !isEnabled()) return false;
  userReplaceCharacters(range, text);
  return true;
}

std::size_t TextField::modelCharacterIndexAt(Point point) const {
  // The text starts after the cell's 2-point inset, in the system font.
  Ref<Font> font = Font::systemFontOfSize(Font::systemFontSize());
  const std::u16string u = displayedString().units();
  double x = bounds().minX() + 2;
  for (std::size_t i = 0; i < u.size();) {
    std::size_t next = i + 1;
    if (next < u.size() && splitsSurrogatePair(u, next)) ++next;
    const double w = font ? font->widthOfString(String(u.substr(i, next - i))) : 0;
    // Left of a character's middle means before it. With bounds starting at 0 and two characters 8
    // points wide, x = 5 gives 0 (below 6) and x = 7 gives 1 (below 14).
    if (point.x < x + w / 2) return i;
    x += w;
    i = next;
  }
  return u.size();
}

Rect TextField::modelInsertionPointRect(std::size_t index) const {
  Ref<Font> font = Font::systemFontOfSize(Font::systemFontSize());
  const std::u16string u = displayedString().units();
  const double x = font ? font->widthOfString(String(u.substr(0, std::min(index, u.size())))) : 0;
  return Rect(bounds().minX() + 2 + x, bounds().minY(), 1, bounds().height());
}

void TextField::userEndEditing(int movement) {
  Ref<TextField> keep(this);
  if (formatter()) setStringValue(stringValue());  // read back through the formatter
  // Cleared before anyone is told, so an edit from the delegate begins a new session, and a later
  // resignFirstResponder sends no second end notice.
  editing_ = false;
  auto n = Notification::make(
      TextDidEndEditingNotification, Value(Ref<Object>(this)),
      Value::dictionary({{TextMovementKey, Value(static_cast<long long>(movement))}}));
  Ref<Object> d = delegate_.lock();
  if (auto* td = dynamic_cast<TextFieldDelegate*>(d.get())) td->controlTextDidEndEditing(*n);
  NotificationCenter::defaultCenter().post(n);
}

void TextField::keyDown(const Event& e) {
  if (!isEnabled() || !isSelectable()) {
    Control::keyDown(e);
    return;
  }
  Ref<TextField> keep(this);
  const bool command = (e.modifierFlags & (CommandKeyMask | ControlKeyMask)) != 0;
  if (command) {
    // A field that only shows its text still selects and copies it.
    if (!editingKeyDown(e)) Control::keyDown(e);
    return;
  }
  if (!editable_) {
    Control::keyDown(e);
    return;
  }
  switch (e.keyCode) {
    case 36:  // Return
    case 76:  // Enter
      // Editing ends before the click, so the formatter has been applied by the time performClick
      // runs; the click comes even if nothing was typed.
      if (editing_) userEndEditing(ReturnTextMovement);
      performClick(nullptr);
      return;
    case 48:  // Tab
      if (editing_) userEndEditing(TabTextMovement);
      return;
    default:
      break;
  }
  if (editingKeyDown(e)) return;
  // Printable characters only; function keys (U+F700...) and controls are not text.
  std::u16string typed;
  for (char16_t c : e.characters)
    if (c >= 0x20 && c != 0x7F && !(c >= 0xF700 && c <= 0xF8FF)) typed += c;
  if (typed.empty()) {
    Control::keyDown(e);
    return;
  }
  userReplaceCharacters(selection_, String(typed));
}

void TextField::mouseDown(const Event& e) {
  if (allowsTextAttributes_ && !editable_ && isEnabled())
    if (Ref<AttributedString> styled = attributedStringValue(); styled && styled->length() > 0) {
      // A hit right of the text can answer its length, which is no character, so it is taken back
      // to the last one; the length test above keeps the subtraction from wrapping.
      const std::size_t at = std::min(characterIndexAt(convertPointFrom(Point{e.x, e.y}, nullptr)),
                                      styled->length() - 1);
      const Value link = styled->attributeAt(LinkAttributeName, at);
      if (link.isString() && !link.stringValue().empty()) {
        (void)Runtime::current().workspace().openURL(link.stringValue());
        return;
      }
    }
  if (!isEnabled() || !isSelectable()) {
    Control::mouseDown(e);
    return;
  }
  editingMouseDown(e);
}

void TextField::mouseDragged(const Event& e) {
  if (!isEnabled() || !isSelectable()) {
    Control::mouseDragged(e);
    return;
  }
  editingMouseDragged(e);
}

void TextField::selectAll(Object*) {
  editingSelectAll();
}

void TextField::copy(Object*) {
  editingCopy();
}

void TextField::cut(Object*) {
  editingCut();
}

void TextField::paste(Object*) {
  editingPaste();
}

const MethodTable& TextField::classMethods() {
  static const auto t = MethodTable::of<TextField>(Control::classMethods())
                            .action("selectAll:", &TextField::selectAll)
                            .action("copy:", &TextField::copy)
                            .action("cut:", &TextField::cut)
                            .action("paste:", &TextField::paste);
  return t;
}

const MethodTable& TextField::methods() const {
  return classMethods();
}

bool TextField::resignFirstResponder() {
  // Runs while editor_ is still set, so those told of the end can still reach the editor. The
  // string test below leaves the editor alone once it shows something else.
  if (editing_) userEndEditing(OtherTextMovement);
  // The shared editor keeps nothing of this field (a secure field's bullets included).
  if (TextView* editor = editor_.get(); editor && editor->string() == displayedString())
    editor->setString(String());
  editor_ = Weak<TextView>();
  return true;
}

}  // namespace pf
