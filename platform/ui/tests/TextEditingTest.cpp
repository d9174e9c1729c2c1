#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pf/Event.h"
#include "pf/ui/Pasteboard.h"
#include "pf/ui/TextField.h"
#include "pf/ui/TextView.h"
#include "pf/ui/Window.h"
#include "platform/ui/tests/UiFixture.h"

namespace {

// Hears a field editor's end of editing and answers its window's field editor.
class EditingListener : public pf::Object, public pf::TextViewDelegate, public pf::WindowDelegate {
 public:
  void textDidEndEditing(const pf::Notification& n) override {
    const pf::Value* movement = n.userInfo().find(pf::TextField::TextMovementKey);
    movements.push_back(movement ? int(movement->integerValue()) : -1);
  }
  pf::TextView* windowWillReturnFieldEditor_toObject(pf::Window&, pf::Object* object) override {
    askedFor.push_back(object);
    return editor.get();
  }
  std::vector<int> movements;
  std::vector<pf::Object*> askedFor;
  pf::Ref<pf::TextView> editor;
};

// A field and a text view in a key window, edited with the events a person's keys and mouse
// make. Without a display the views lay their text out in the deterministic metrics: the
// field's 13-point system font advances 6.5 points a character from its 2-point inset, the
// text view's 12-point font 6 points from its 5-point padding, 15-point lines.
class TextEditingTest : public uitest::UiTest {
 protected:
  void SetUp() override {
    window->contentView()->addSubviews({field, view});
    window->makeKeyAndOrderFront();
  }
  void send(pf::EventType type, double x, double y, std::uint64_t modifiers = 0, int clicks = 1) {
    pf::Event e;
    e.type = type;
    e.windowNumber = window->windowNumber();
    e.x = x;
    e.y = y;
    e.modifierFlags = modifiers;
    e.clickCount = clicks;
    app().sendEvent(e);
  }
  void click(double x, double y, std::uint64_t modifiers = 0, int clicks = 1) {
    send(pf::EventType::LeftMouseDown, x, y, modifiers, clicks);
    send(pf::EventType::LeftMouseUp, x, y, modifiers, clicks);
  }
  // Where character i of the field's text starts, in the window.
  double fieldX(std::size_t i) const { return 10 + 2 + 6.5 * double(i); }
  // Character i of a line of the text view, and the middle of line n, in the window (the
  // view is flipped: its top is the window's y 150).
  double viewX(std::size_t i) const { return 10 + 5 + 6 * double(i); }
  double viewY(int line) const { return 150 - (15 * line + 7.5); }
  void key(std::uint16_t code, std::u16string chars, std::uint64_t modifiers = 0) {
    app().sendEvent(pf::Event::keyDown(code, std::move(chars), modifiers));
  }
  void type(const std::u16string& text) {
    for (char16_t c : text)
      key(0, std::u16string(1, c));
  }
  std::string fieldText() const { return field->stringValue().displayUtf8(); }
  std::string viewText() const { return view->string().displayUtf8(); }

  pf::Ref<pf::Window> window = pf::make<pf::Window>(pf::Rect(0, 0, 480, 270));
  pf::Ref<pf::TextField> field = pf::make<pf::TextField>(pf::Rect(10, 10, 200, 22));
  pf::Ref<pf::TextView> view = pf::make<pf::TextView>(pf::Rect(10, 50, 300, 100));
};

TEST_F(TextEditingTest, AFieldIsEditedWhereThePersonClicksAndSelects) {
  field->setStringValue(u"Okafor 2019");
  // Text set from outside: typing goes on at its end.
  ASSERT_TRUE(window->makeFirstResponder(field.get()));
  type(u"!");
  EXPECT_EQ(fieldText(), "Okafor 2019!");

  // A click between "Oka" and "for" puts the insertion point there.
  click(fieldX(3) + 1, 20);
  EXPECT_EQ(field->selectedRange(), (pf::Range{3, 0}));
  type(u"X");
  EXPECT_EQ(fieldText(), "OkaXfor 2019!");
  // Shift with the arrows selects from there; typing replaces the selection.
  key(124, u"\uF703", pf::ShiftKeyMask);
  key(124, u"\uF703", pf::ShiftKeyMask);
  key(123, u"\uF702", pf::ShiftKeyMask);
  EXPECT_EQ(field->selectedRange(), (pf::Range{4, 1}));
  type(u"F");
  EXPECT_EQ(fieldText(), "OkaXFor 2019!");
  // Backspace and Delete at the insertion point; Home and End.
  key(51, u"\x7f");
  key(117, u"\uF728");
  EXPECT_EQ(fieldText(), "OkaXr 2019!");
  key(115, u"\uF729");
  type(u"<");
  key(119, u"\uF72B");
  type(u">");
  EXPECT_EQ(fieldText(), "<OkaXr 2019!>");
  // Shift-Home from the end selects everything; a Shift-click moves the selection's free end.
  key(115, u"\uF729", pf::ShiftKeyMask);
  EXPECT_EQ(field->selectedRange(), (pf::Range{0, 13}));
  click(fieldX(2) + 1, 20);
  click(fieldX(5) + 1, 20, pf::ShiftKeyMask);
  EXPECT_EQ(field->selectedRange(), (pf::Range{2, 3}));
  // A drag from one place to another selects what lies between, either way.
  send(pf::EventType::LeftMouseDown, fieldX(8) + 1, 20);
  send(pf::EventType::LeftMouseDragged, fieldX(6) + 1, 20);
  send(pf::EventType::LeftMouseUp, fieldX(6) + 1, 20);
  EXPECT_EQ(field->selectedRange(), (pf::Range{6, 2}));
}

TEST_F(TextEditingTest, CopyCutAndPasteGoThroughTheGeneralPasteboard) {
  field->setStringValue(u"Tide pools");
  ASSERT_TRUE(window->makeFirstResponder(field.get()));
  click(fieldX(0) + 1, 20, 0, 2);  // a double click takes the word
  EXPECT_EQ(field->selectedRange(), (pf::Range{0, 4}));
  key(0, u"x", pf::CommandKeyMask);
  EXPECT_EQ(fieldText(), " pools");
  EXPECT_EQ(pf::Pasteboard::general()->stringForType(pf::Pasteboard::kStringType), "Tide");
  key(119, u"\uF72B");
  key(0, u"v", pf::CommandKeyMask);
  EXPECT_EQ(fieldText(), " poolsTide");
  key(0, u"a", pf::CommandKeyMask);
  key(0, u"c", pf::CommandKeyMask);
  EXPECT_EQ(pf::Pasteboard::general()->stringForType(pf::Pasteboard::kStringType), " poolsTide");

  // Lines pasted into a one-line field become one line; into a text view they stay lines.
  auto general = pf::Pasteboard::general();
  general->declareTypes({pf::Pasteboard::kStringType}, nullptr);
  ASSERT_TRUE(general->setString("a\nb", pf::Pasteboard::kStringType));
  key(0, u"v", pf::CommandKeyMask);
  EXPECT_EQ(fieldText(), "a b");
  ASSERT_TRUE(window->makeFirstResponder(view.get()));
  key(0, u"v", pf::CommandKeyMask);
  EXPECT_EQ(viewText(), "a\nb");
  // The edit actions reach the first responder by selector, as the Edit menu sends them.
  ASSERT_TRUE(app().sendAction("selectAll:", nullptr, nullptr));
  EXPECT_EQ(view->selectedRange(), (pf::Range{0, 3}));
}

TEST_F(TextEditingTest, ASecureFieldShowsBulletsAndNeverGivesItsTextToThePasteboard) {
  field->setSecure(true);
  ASSERT_TRUE(window->makeFirstResponder(field.get()));
  type(u"s3cret");
  EXPECT_EQ(fieldText(), "s3cret");
  EXPECT_EQ(field->displayedString().displayUtf8(), "\u2022\u2022\u2022\u2022\u2022\u2022");
  // Clicks still land between characters, measured on the bullets.
  click(fieldX(2) + 1, 20);
  EXPECT_EQ(field->selectedRange(), (pf::Range{2, 0}));

  auto general = pf::Pasteboard::general();
  general->declareTypes({pf::Pasteboard::kStringType}, nullptr);
  ASSERT_TRUE(general->setString("kept", pf::Pasteboard::kStringType));
  key(0, u"a", pf::CommandKeyMask);
  key(0, u"c", pf::CommandKeyMask);
  key(0, u"x", pf::CommandKeyMask);
  ASSERT_TRUE(app().sendAction("copy:", nullptr, nullptr));
  ASSERT_TRUE(app().sendAction("cut:", nullptr, nullptr));
  EXPECT_EQ(general->stringForType(pf::Pasteboard::kStringType), "kept");
  EXPECT_EQ(fieldText(), "s3cret");
  // Pasting into it still works.
  key(0, u"v", pf::CommandKeyMask);
  EXPECT_EQ(fieldText(), "kept");
}

TEST_F(TextEditingTest, ATextViewIsEditedAcrossItsLines) {
  view->setString(u"alpha beta\ngamma delta");
  ASSERT_TRUE(window->makeFirstResponder(view.get()));
  // A click in the middle of "gamma" on the second line.
  click(viewX(2) + 1, viewY(1));
  EXPECT_EQ(view->selectedRange(), (pf::Range{13, 0}));
  type(u"X");
  EXPECT_EQ(viewText(), "alpha beta\ngaXmma delta");
  // Up keeps the column on the line above; Shift-Down selects back to here.
  key(126, u"\uF700");
  EXPECT_EQ(view->selectedRange(), (pf::Range{3, 0}));
  key(125, u"\uF701", pf::ShiftKeyMask);
  EXPECT_EQ(view->selectedRange(), (pf::Range{3, 11}));
  // Return makes a new line in place of the selection.
  key(36, u"\r");
  EXPECT_EQ(viewText(), "alp\nmma delta");
  // A click past a line's end lands before its break; End and Home keep to the line.
  click(viewX(30), viewY(0));
  EXPECT_EQ(view->selectedRange(), (pf::Range{3, 0}));
  key(115, u"\uF729");
  EXPECT_EQ(view->selectedRange(), (pf::Range{0, 0}));
  click(viewX(1) + 1, viewY(1));
  key(119, u"\uF72B", pf::ShiftKeyMask);
  EXPECT_EQ(view->selectedRange(), (pf::Range{5, 8}));
  // A drag over the first line selects it.
  send(pf::EventType::LeftMouseDown, viewX(0), viewY(0));
  send(pf::EventType::LeftMouseDragged, viewX(3), viewY(0));
  send(pf::EventType::LeftMouseUp, viewX(3), viewY(0));
  EXPECT_EQ(view->selectedRange(), (pf::Range{0, 3}));
  key(51, u"\x7f");
  EXPECT_EQ(viewText(), "\nmma delta");
}

TEST_F(TextEditingTest, ACharacterOutsideTheBasicPlaneIsDeletedAndCrossedWhole) {
  // U+1F30A is two UTF-16 units; no edit may leave half of it.
  view->setString(u"a\U0001F30Ab");
  ASSERT_TRUE(window->makeFirstResponder(view.get()));
  key(123, u"\uF702");
  EXPECT_EQ(view->selectedRange(), (pf::Range{3, 0}));
  key(123, u"\uF702", pf::ShiftKeyMask);
  EXPECT_EQ(view->selectedRange(), (pf::Range{1, 2}));
  key(124, u"\uF703");
  key(51, u"\x7f");
  EXPECT_EQ(view->string().units(), u"ab");

  field->setStringValue(u"x\U0001F30A");
  ASSERT_TRUE(window->makeFirstResponder(field.get()));
  key(51, u"\x7f");
  EXPECT_EQ(fieldText(), "x");
  // A field that is not editable still selects and copies, and types nothing.
  field->setStringValue(u"fixed");
  field->setEditable(false);
  key(0, u"a", pf::CommandKeyMask);
  key(0, u"z");
  key(51, u"\x7f");
  EXPECT_EQ(fieldText(), "fixed");
  EXPECT_EQ(field->selectedRange(), (pf::Range{0, 5}));
}

}  // namespace

namespace {

TEST_F(TextEditingTest, AFieldEditorEndsTheEditingWhereATextViewWouldTypeAndFieldsShowThroughIt) {
  auto listener = pf::make<EditingListener>();
  view->setDelegate(listener.get());
  view->setFieldEditor(true);
  ASSERT_TRUE(window->makeFirstResponder(view.get()));
  type(u"ab");
  const struct {
    std::uint16_t code;
    std::u16string chars;
    std::uint64_t modifiers;
    int movement;
  } ends[] = {
      {48, u"\t", 0, pf::TextField::TabTextMovement},
      {48, u"\u0019", pf::ShiftKeyMask, pf::TextField::BacktabTextMovement},
      {36, u"\r", 0, pf::TextField::ReturnTextMovement},
      {76, u"\u0003", 0, pf::TextField::ReturnTextMovement},
  };
  for (const auto& c : ends) {
    SCOPED_TRACE(c.code);
    listener->movements.clear();
    key(c.code, c.chars, c.modifiers);
    EXPECT_EQ(listener->movements, std::vector<int>{c.movement});
    EXPECT_EQ(viewText(), "ab");
  }
  // An ordinary text view takes Return as a new line.
  view->setFieldEditor(false);
  listener->movements.clear();
  key(36, u"\r");
  EXPECT_EQ(viewText(), "ab\n");
  EXPECT_TRUE(listener->movements.empty());

  // The window asks its delegate first; without an answer it makes its own only when asked to.
  window->setDelegate(listener.get());
  EXPECT_EQ(window->fieldEditor_forObject(false, field.get()), nullptr);
  pf::TextView* own = window->fieldEditor_forObject(true, field.get());
  ASSERT_TRUE(own);
  EXPECT_TRUE(own->isFieldEditor());
  EXPECT_EQ(window->fieldEditor_forObject(true, nullptr), own);
  EXPECT_EQ(listener->askedFor, (std::vector<pf::Object*>{field.get(), field.get(), nullptr}));
  listener->editor = pf::make<pf::TextView>();
  EXPECT_EQ(window->fieldEditor_forObject(true, field.get()), listener->editor.get());

  // A field with the keyboard shows its text and selection through the delegate's editor,
  // which keeps nothing of it once the field lets the keyboard go.
  field->setStringValue(u"x");
  ASSERT_TRUE(window->makeFirstResponder(field.get()));
  EXPECT_EQ(field->currentEditor(), listener->editor.get());
  type(u" y");
  EXPECT_EQ(listener->editor->string().displayUtf8(), "x y");
  key(123, u"\uF702", pf::ShiftKeyMask);
  EXPECT_EQ(listener->editor->selectedRange(), (pf::Range{2, 1}));
  ASSERT_TRUE(window->makeFirstResponder(view.get()));
  EXPECT_EQ(field->currentEditor(), nullptr);
  EXPECT_TRUE(listener->editor->string().empty());
  // A secure field's editor holds bullets only.
  field->setSecure(true);
  ASSERT_TRUE(window->makeFirstResponder(field.get()));
  EXPECT_EQ(listener->editor->string().displayUtf8(), "\u2022\u2022\u2022");
}

}  // namespace
