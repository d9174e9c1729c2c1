/*
 * Drives controls the way a program and a user would and checks what they store, send, post and
 * draw. Setters change a control directly, while chooseItemAtIndex, performClick and key events
 * sent through the application stand for the user and lead to actions or notifications. Small
 * Responder subclasses record what a control's state is at the moment its action arrives, which
 * proves that the state changes first. A recording render hook and a graphics context's draw list
 * make output visible without a screen.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pf/NotificationCenter.h"
#include "pf/test/RecordingRenderHook.h"
#include "pf/ui/Button.h"
#include "pf/ui/Formatter.h"
#include "pf/ui/GraphicsContext.h"
#include "pf/ui/Menu.h"
#include "pf/ui/PopUpButton.h"
#include "pf/ui/TextField.h"
#include "pf/ui/TextFieldCell.h"
#include "pf/ui/Window.h"
#include "platform/ui/tests/UiFixture.h"

namespace {

class ControlTest : public uitest::UiTest {};

// Lists the titles in menu order, so that one comparison checks both the content and the order.
std::vector<std::string> titles(const pf::PopUpButton& p) {
  std::vector<std::string> out;
  for (auto& i : p.itemArray())
    out.push_back(i->title().displayUtf8());
  return out;
}

TEST_F(ControlTest, PopUpKeepsTitlesUniqueAndOneItemSelected) {
  auto p = pf::make<pf::PopUpButton>();
  EXPECT_EQ(p->indexOfSelectedItem(), -1);
  p->addItemWithTitle(u"Select a field...");
  EXPECT_EQ(p->indexOfSelectedItem(), 0);  // the first item of an empty pop-up
  for (const char16_t* title : {u"Author", u"Year", u"Title"})
    p->addItemWithTitle(title);
  // The title is already at index 1, so that item gives way and the new one goes last: Year and
  // Title move up to 1 and 2.
  p->addItemWithTitle(u"Author");  // moves to the end
  EXPECT_EQ(titles(*p), (std::vector<std::string>{"Select a field...", "Year", "Title", "Author"}));
  p->lastItem()->setRepresentedObject(pf::Value(10));
  p->itemAtIndex(1)->setRepresentedObject(pf::Value(20));
  // The lookup goes by equal value: this Value(20) is a separate one from the one stored.
  EXPECT_EQ(p->indexOfItemWithRepresentedObject(pf::Value(20)), 1);

  EXPECT_TRUE(p->selectItemWithTitle(u"Title"));
  EXPECT_EQ(p->titleOfSelectedItem(), pf::String(u"Title"));
  EXPECT_EQ(p->selectedItem()->state(), 1);  // a pop-up checks its selection
  EXPECT_EQ(p->itemAtIndex(0)->state(), 0);
  // An unknown title reports false and leaves the selection alone, unlike an index outside the
  // list, which leaves nothing selected.
  EXPECT_FALSE(p->selectItemWithTitle(u"Journal"));
  EXPECT_EQ(p->indexOfSelectedItem(), 2);  // unchanged
  p->selectItemAtIndex(-1);
  EXPECT_EQ(p->selectedItem(), nullptr);
  // The list has four items, so 9 is out of range.
  p->selectItemAtIndex(9);
  EXPECT_EQ(p->selectedItem(), nullptr);

  p->selectItemAtIndex(3);
  // Removes the selected item itself; with items left, the pop-up falls back to index 0 instead of
  // having no selection.
  p->removeItemAtIndex(3);  // the selection goes to the first item
  EXPECT_EQ(p->indexOfSelectedItem(), 0);
  p->removeAllItems();
  EXPECT_EQ(p->numberOfItems(), 0);
  EXPECT_EQ(p->indexOfSelectedItem(), -1);
}

TEST_F(ControlTest, PopUpTakesAWholeMenuAndSelectsItsFirstItem) {
  auto p = pf::make<pf::PopUpButton>();
  p->addItemWithTitle(u"old");
  auto menu = pf::make<pf::Menu>();
  for (const char* title : {"Journal Article", "Book", "Thesis"}) {
    auto item = menu->addItemWithTitle(pf::String::literal(title));
    // The count is read after the item was added, so the items get 1, 2 and 3; Thesis is therefore
    // expected to hold 3.
    item->setRepresentedObject(pf::Value(static_cast<long long>(menu->numberOfItems())));
  }
  p->setMenu(menu);
  // Comparing pointers shows that the pop-up uses this very menu and not a copy.
  EXPECT_EQ(p->menu(), menu.get());
  EXPECT_EQ(p->titleOfSelectedItem(), pf::String(u"Journal Article"));
  EXPECT_TRUE(p->selectItemWithTitle(u"Thesis"));
  EXPECT_EQ(p->selectedItem()->representedObject(), pf::Value(3));
  // With no item to fall back on, an empty menu gives -1, and the old selection does not linger.
  p->setMenu(pf::make<pf::Menu>());
  EXPECT_EQ(p->indexOfSelectedItem(), -1);
}

// The recorded index is read from the sender inside the action, so finding 0 there proves that the
// selection moved before the action was sent. The single entry also shows that
// selectItemAtIndex(1) sent nothing.
TEST_F(ControlTest, ChoosingAPopUpItemSelectsItAndSendsTheAction) {
  struct Target : pf::Responder {
    std::vector<long> picked;
    void picked_(pf::PopUpButton* sender) { picked.push_back(sender->indexOfSelectedItem()); }
    const pf::MethodTable& methods() const override {
      // Extends the responder's own table, so inherited actions stay available. The name must
      // equal the one given to setAction, since that string links the control to the method.
      static const auto t = pf::MethodTable::of<Target>(pf::Responder::classMethods())
                                .action("fieldChanged:", &Target::picked_);
      return t;
    }
  };
  auto target = pf::make<Target>();
  auto p = pf::make<pf::PopUpButton>();
  p->addItemsWithTitles({u"A", u"B"});
  p->setTarget(target.get());
  p->setAction("fieldChanged:");
  p->selectItemAtIndex(1);  // programmatic: no action
  p->chooseItemAtIndex(0);
  EXPECT_EQ(target->picked, std::vector<long>{0});
  p->setEnabled(false);
  // A disabled pop-up ignores the choice, so the selection stays at 0.
  p->chooseItemAtIndex(1);
  EXPECT_EQ(p->indexOfSelectedItem(), 0);
}

TEST_F(ControlTest, ClickFlipsStateBeforeTheActionAsTheButtonKindSays) {
  struct Case {
    const char* name;
    pf::ButtonType type;
    bool mixed;
    // Recorded inside the action rather than after the click, so a button that changed its state
    // too late would show the previous value. For a check box without a mixed state, starting at
    // 0, three clicks give 1, 0, 1.
    std::vector<int> states;  // after each of three clicks
  };
  const Case cases[] = {
      {"push button keeps its state", pf::ButtonType::MomentaryPushIn, false, {0, 0, 0}},
      {"check box toggles", pf::ButtonType::Switch, false, {1, 0, 1}},
      {"check box with a mixed state: off, mixed, on", pf::ButtonType::Switch, true, {-1, 1, 0}},
      {"radio stays on", pf::ButtonType::Radio, false, {1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    struct Target : pf::Responder {
      std::vector<int> seen;
      // Reads the state from the sender while the action runs; this is what ties the order of
      // state change and action to the expected list.
      void changed(pf::Button* b) { seen.push_back(b->state()); }
      const pf::MethodTable& methods() const override {
        static const auto t = pf::MethodTable::of<Target>(pf::Responder::classMethods())
                                  .action("packageCheckboxChanged:", &Target::changed);
        return t;
      }
    };
    auto target = pf::make<Target>();
    auto b = pf::make<pf::Button>(pf::Rect(0, 0, 100, 20), u"Save as package");
    b->setButtonType(c.type);
    // Cases without a mixed state pass false, so the same steps serve all four button kinds.
    b->setAllowsMixedState(c.mixed);
    b->setTarget(target.get());
    b->setAction("packageCheckboxChanged:");
    for (int i = 0; i < 3; ++i)
      b->performClick();
    EXPECT_EQ(target->seen, c.states);
  }
}

TEST_F(ControlTest, TypingEditsTheFirstResponderFieldAndPostsItsNotices) {
  auto w = pf::make<pf::Window>();
  auto field = pf::make<pf::TextField>(pf::Rect(10, 10, 100, 22));
  w->contentView()->addSubview(field);
  w->makeKeyAndOrderFront();
  // Key events reach the field through the key window's first responder, so nothing after this
  // would mean anything if the field refused.
  ASSERT_TRUE(w->makeFirstResponder(field.get()));
  std::vector<std::string> notices;
  auto watch = [&](const std::string& name) {
    // The callback runs long after watch has returned, so it copies name; notices outlives the
    // callbacks' use and is shared by reference, which gives one list in order of arrival.
    return pf::NotificationCenter::defaultCenter().observe(
        name, pf::Value(pf::Ref<pf::Object>(field)), [&notices, name](const pf::Notification& n) {
          auto movement = n.userInfo().find(pf::TextField::TextMovementKey);
          // Cuts the first nine characters, so that entries start with "TextDid", and adds the
          // movement number if the notification carries one.
          notices.push_back(name.substr(9) +
                            (movement ? " " + std::to_string(movement->integerValue()) : ""));
        });
  };
  auto t1 = watch(pf::Control::TextDidBeginEditingNotification);
  auto t2 = watch(pf::Control::TextDidChangeNotification);
  auto t3 = watch(pf::Control::TextDidEndEditingNotification);
  for (const char16_t* key : {u"1", u"0", u"x"})
    app().sendEvent(pf::Event::keyDown(0, key));
  app().sendEvent(pf::Event::keyDown(51, u"\x7f"));     // delete the x
  app().sendEvent(pf::Event::keyDown(123, u"\uF702"));  // an arrow: not text
  // Tab ends the editing instead of being typed: the text stays "10", and the end notice carries
  // movement 17.
  app().sendEvent(pf::Event::keyDown(48, u"\t"));
  EXPECT_EQ(field->stringValue(), pf::String(u"10"));
  EXPECT_EQ(field->integerValue(), 10);
  // One begin notice comes before the first change, then one change for each of the three
  // characters and one for the deletion. The arrow key adds no entry.
  EXPECT_EQ(notices, (std::vector<std::string>{
                         "TextDidBeginEditingNotification", "TextDidChangeNotification",
                         "TextDidChangeNotification", "TextDidChangeNotification",
                         "TextDidChangeNotification", "TextDidEndEditingNotification 17"}));
}

// Text must be a number as a whole: blanks around it and a leading sign are accepted, but a
// fraction, a trailing letter or a lone minus gives no value. The 20-digit case is beyond a signed
// 64-bit integer and must be refused rather than wrapped or clamped.
TEST_F(ControlTest, NumberFormatterReadsOnlyWholeNumbersInThePlainStyle) {
  pf::NumberFormatter f;
  struct Case {
    const char16_t* text;
    std::optional<long long> integer;
  };
  const Case cases[] = {{u"42", 42},
                        {u" -7 ", -7},
                        {u"+3", 3},
                        {u"1.5", std::nullopt},
                        {u"12a", std::nullopt},
                        {u"", std::nullopt},
                        {u"-", std::nullopt},
                        {u"99999999999999999999", std::nullopt}};
  for (const Case& c : cases) {
    auto v = f.numberFromString(c.text);
    EXPECT_EQ(v.has_value(), c.integer.has_value()) << pf::String(c.text).displayUtf8();
    // Both sides are checked before they are dereferenced, since the expectation above reports a
    // mismatch but lets the loop go on.
    if (v && c.integer) {
      EXPECT_EQ(v->integerValue(), *c.integer);
    }
  }
  // The same "1.5" that the plain style refused is now read, so the style alone decides.
  f.setNumberStyle(pf::NumberFormatter::Style::Decimal);
  EXPECT_DOUBLE_EQ(f.numberFromString(u"1.5")->realValue(), 1.5);
  // 1234 has four integer digits; it is refused, not cut to 123.
  f.setMaximumIntegerDigits(3);
  EXPECT_FALSE(f.numberFromString(u"1234"));

  auto field = pf::make<pf::TextField>();
  field->setFormatter(pf::make<pf::NumberFormatter>());
  // The text passes through the formatter on its way in: the field stores the number 12 and
  // formats it anew, so the leading zeros are gone.
  field->setStringValue(u"0012");
  EXPECT_EQ(field->objectValue(), pf::Value(12));
  EXPECT_EQ(field->stringValue(), pf::String(u"12"));
}

TEST_F(ControlTest, RendererHearsOnlyOfRealChanges) {
  // Must exist before the window and the button, or their creation would go unrecorded.
  pf::test::RecordingRenderHook hook;
  auto w = pf::make<pf::Window>();
  auto b = pf::make<pf::Button>(pf::Rect(0, 0, 80, 30), u"OK");
  EXPECT_EQ(hook.count(*w, pf::Change::Created), 1u);
  EXPECT_EQ(hook.count(*b, pf::Change::Created), 1u);
  // Drops the records of creation, so that the emptiness check below covers just the four setters
  // that repeat current values.
  hook.clear();
  b->setTitle(u"OK");
  b->setEnabled(true);
  b->setFrame(pf::Rect(0, 0, 80, 30));
  w->setTitle(u"");
  EXPECT_TRUE(hook.records.empty());  // nothing changed

  b->setTitle(u"Cancel");
  b->setEnabled(false);
  w->contentView()->addSubview(b);
  w->setTitle(u"Progress");
  w->orderFront();
  w->orderOut();
  EXPECT_EQ(hook.count(*b, pf::Change::Title), 1u);
  EXPECT_EQ(hook.count(*b, pf::Change::Enabled), 1u);
  // Adding a subview is reported on the parent, not on the button.
  EXPECT_EQ(hook.count(*w->contentView(), pf::Change::Subviews), 1u);
  EXPECT_EQ(hook.count(*w, pf::Change::Title), 1u);
  // Ordering in and ordering out count as one change each.
  EXPECT_EQ(hook.count(*w, pf::Change::WindowOrder), 2u);
}

TEST_F(ControlTest, ATextCellDrawsItsValueWithItsOwnStylesOverTheCellsFontAndColour) {
  auto cell = pf::make<pf::TextFieldCell>();
  pf::AttributedString value(pf::String(u"red and plain"));
  value.addAttribute(pf::ForegroundColorAttributeName,
                     pf::Value(pf::Ref<pf::Object>(pf::Color::redColor())), pf::Range{0, 3});
  // The cell gets its own attributed string object, made from value.
  cell->setObjectValue(pf::Value(pf::Ref<pf::Object>(pf::make<pf::AttributedString>(value))));
  EXPECT_EQ(cell->stringValue().displayUtf8(), "red and plain");
  // Set after the value, yet it must not override the red: the cell's colour fills in only where
  // the text has none.
  cell->setTextColor(pf::Color::blueColor());
  auto view = pf::make<pf::View>(pf::Rect(0, 0, 100, 20));
  pf::GraphicsContext context(true);
  cell->drawInteriorWithFrame_inView(context, pf::Rect(4, 2, 90, 16), *view);
  ASSERT_EQ(context.drawList().size(), 1u);
  const pf::DrawOp& op = context.drawList().front();
  EXPECT_EQ(op.rect, pf::Rect(4, 2, 90, 16));
  // Unit 0 lies in "red" and keeps its own colour; unit 5 lies in "and" and takes the cell's blue,
  // and below also its font.
  EXPECT_EQ(op.text->attributeAt(pf::ForegroundColorAttributeName, 0).objectAs<pf::Color>(),
            pf::Color::redColor());
  EXPECT_EQ(op.text->attributeAt(pf::ForegroundColorAttributeName, 5).objectAs<pf::Color>(),
            pf::Color::blueColor());
  EXPECT_TRUE(op.text->attributeAt(pf::FontAttributeName, 5).isObject());
  // A cut text shows whole under the pointer; one that fits shows no expansion.
  const double width = cell->font()->widthOfString(cell->stringValue());
  EXPECT_EQ(cell->expansionFrameWithFrame_inView(pf::Rect(0, 0, 10, 16), view.get()),
            pf::Rect(0, 0, width, 16));
  EXPECT_TRUE(
      cell->expansionFrameWithFrame_inView(pf::Rect(0, 0, width + 1, 16), view.get()).isEmpty());
  pf::GraphicsContext none(true);
  // A null value must add no drawing operation at all, not even one with empty text.
  cell->setObjectValue(pf::Value());
  cell->drawInteriorWithFrame_inView(none, pf::Rect(0, 0, 90, 16), *view);
  EXPECT_TRUE(none.drawList().empty());
}

}  // namespace
