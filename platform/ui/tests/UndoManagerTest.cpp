/*
 * Checks an undo manager first with a plain counter, then behind a text view in a window. Each
 * change registers the action that reverses it; running that action during an undo registers the
 * redo in the same way. The text tests look at how a view's edits become steps: typed keys gather
 * into one until something breaks the run, while a paste is a named step of its own. The last test
 * goes through the window, which answers the undo and redo actions and sets the titles and state
 * of their menu items.
 */
#include "pf/ui/UndoManager.h"

#include <string>
#include <vector>

#include "pf/NotificationCenter.h"
#include "pf/ui/Menu.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/TextView.h"
#include "pf/ui/View.h"
#include "pf/ui/Window.h"
#include "platform/ui/tests/UiFixture.h"

namespace {

pf::String u16(const char16_t* s) {
  return pf::String(std::u16string(s));
}

std::string utf8(const pf::String& s) {
  return s.displayUtf8();
}

// A value whose changes are undone by setting it back, registering the redo as it goes.
class Counter : public pf::Object {
 public:
  explicit Counter(pf::UndoManager& m) : manager(m) {}
  // The old value is captured before the change: going from 1 to 2 registers set(1). When the
  // manager runs that, this same method registers set(2), which becomes the redo. The action holds
  // a bare pointer to the counter, so it relies on the manager skipping targets that have gone.
  void set(int v) {
    const int old = value;
    (void)manager.registerUndoWithTarget(this, [this, old] { set(old); });
    value = v;
  }
  // Only a reference, so the manager must outlive the counter; the tests declare it first for
  // that.
  pf::UndoManager& manager;
  int value = 0;
};

class UndoManagerTest : public uitest::UiTest {};

TEST_F(UndoManagerTest, StepsUndoAndRedoUnderTheirNamesAndANewChangeDropsTheRedo) {
  auto m = pf::make<pf::UndoManager>();
  auto c = pf::make<Counter>(*m);
  EXPECT_FALSE(m->canUndo());
  EXPECT_EQ(utf8(m->undoMenuItemTitle()), "Undo");
  c->set(1);
  // The name goes to the step just registered, set(1). The step of set(2) stays unnamed, so the
  // title is plain "Undo" until that one is undone.
  m->setActionName(u16(u"Set"));
  c->set(2);
  EXPECT_EQ(m->undoCount(), 2u);
  EXPECT_EQ(utf8(m->undoMenuItemTitle()), "Undo");
  m->undo();
  EXPECT_EQ(c->value, 1);
  EXPECT_EQ(utf8(m->undoMenuItemTitle()), "Undo Set");
  m->undo();
  EXPECT_EQ(c->value, 0);
  EXPECT_FALSE(m->canUndo());
  EXPECT_EQ(utf8(m->redoMenuItemTitle()), "Redo Set") << "the redo keeps the step's name";
  m->redo();
  EXPECT_EQ(c->value, 1);
  EXPECT_EQ(utf8(m->undoMenuItemTitle()), "Undo Set");
  EXPECT_TRUE(m->canRedo());
  // One undo step, back to 0, is left beneath this one, so the two undos below go from 5 to 1 and
  // then to 0.
  c->set(5);
  EXPECT_FALSE(m->canRedo()) << "a new change makes the undone one unreachable";
  m->undo();
  m->undo();
  EXPECT_EQ(c->value, 0);
}

TEST_F(UndoManagerTest, GroupsNestIntoOneStepAndEmptyOnesAreDropped) {
  auto m = pf::make<pf::UndoManager>();
  auto c = pf::make<Counter>(*m);
  m->beginUndoGrouping();
  c->set(1);
  m->beginUndoGrouping();
  c->set(2);
  m->endUndoGrouping();
  c->set(3);
  // The inner group is closed but the outer one is still open, so the name covers the whole outer
  // step.
  m->setActionName(u16(u"All"));
  m->endUndoGrouping();
  m->beginUndoGrouping();
  m->endUndoGrouping();
  EXPECT_EQ(m->undoCount(), 1u);
  EXPECT_EQ(utf8(m->undoActionName()), "All");
  // The actions set back 0, 1 and 2, in the order registered. Newest first they run 2, 1, 0 and
  // end at 0; oldest first they would end at 2. The redo actions are registered on the way and run
  // newest first too, ending at 3.
  m->undo();
  EXPECT_EQ(c->value, 0) << "the actions ran newest first";
  m->redo();
  EXPECT_EQ(c->value, 3);

  // An open group is closed before undoing.
  m->beginUndoGrouping();
  c->set(4);
  // The undo closes the group left open and then reverses it, so set(4) is taken back as a step
  // and the level returns to 0.
  m->undo();
  EXPECT_EQ(m->groupingLevel(), 0);
  EXPECT_EQ(c->value, 3);
}

TEST_F(UndoManagerTest, LevelsTargetsAndRegistrationLimitWhatIsKept) {
  auto m = pf::make<pf::UndoManager>();
  auto a = pf::make<Counter>(*m);
  auto b = pf::make<Counter>(*m);
  // With two levels, the third change pushes out the step back to 0. Two undos go from 3 to 2 and
  // then to 1, and no further.
  m->setLevelsOfUndo(2);
  a->set(1);
  a->set(2);
  a->set(3);
  EXPECT_EQ(m->undoCount(), 2u) << "the oldest step went";
  m->undo();
  m->undo();
  EXPECT_FALSE(m->canUndo());
  EXPECT_EQ(a->value, 1);
  // Zero lifts the limit of two; three steps follow, and the count after the removal needs them to
  // be kept.
  m->setLevelsOfUndo(0);

  a->set(10);
  b->set(20);
  m->disableUndoRegistration();
  // Made while registration is off, this change leaves no step, but the value still moves.
  b->set(21);
  m->enableUndoRegistration();
  m->beginUndoGrouping();
  a->set(11);
  b->set(22);
  m->endUndoGrouping();
  // Takes b's actions out of the steps, including the one inside the group. Left are a's step back
  // to 1 and the group with a's action back to 10, so undoing the group leaves b at 22.
  m->removeAllActionsWithTarget(b.get());
  EXPECT_EQ(m->undoCount(), 2u) << "b's own step went, the shared one keeps a's action";
  m->undo();
  EXPECT_EQ(a->value, 10);
  EXPECT_EQ(b->value, 22);

  // A target that has gone is skipped; its steps no longer count.
  {
    auto gone = pf::make<Counter>(*m);
    gone->set(7);
  }
  // The counter died with its block. What counts is a's step back to 1, which the next undo runs.
  EXPECT_EQ(m->undoCount(), 1u);
  m->undo();
  EXPECT_EQ(a->value, 1);
  // The undo above left a redo, so both directions have something to clear.
  m->removeAllActions();
  EXPECT_FALSE(m->canUndo());
  EXPECT_FALSE(m->canRedo());
}

// A text view in a window, undo allowed.
class TextUndoTest : public uitest::UiTest {
 protected:
  // The view and window exist before this body runs, made by the initializers below. The view has
  // to be in the window, because its steps are looked up in the window's undo manager.
  TextUndoTest() {
    window->setContentView(pf::make<pf::View>(pf::Rect(0, 0, 300, 200)));
    window->contentView()->addSubview(text);
    text->setAllowsUndo(true);
  }
  pf::UndoManager& undo() { return *window->undoManager(); }
  // Sends one unit per call, like separate key presses, so the tests see whether the view joins
  // them into one step. A surrogate pair would arrive as two halves, so the strings given here
  // avoid them.
  void type(const char16_t* s) {
    for (const char16_t* p = s; *p; ++p)
      text->insertText(pf::String(std::u16string(1, *p)));
  }
  // A key that changes the text otherwise than by inserting (Backspace, a completion).
  void typeOver(pf::Range range, const char16_t* s) {
    // The step is open from before the change is asked until the function returns, so the whole
    // edit falls within it. The true makes it join the typing under way; in the paste helper
    // below, false makes it a step of its own.
    pf::TextView::StUndoStep step(*text, true);
    ASSERT_TRUE(text->shouldChangeTextInRange_replacementString(range, u16(s)));
    text->replaceCharactersInRange_withString(range, u16(s));
    // Puts the insertion point behind the new text, where the next typed character has to go on.
    text->setSelectedRange(pf::Range{range.location + u16(s).length(), 0});
    text->didChangeText();
  }
  void replace(pf::Range range, const char16_t* s, const char16_t* name) {
    pf::TextView::StUndoStep step(*text, false, u16(name));
    ASSERT_TRUE(text->shouldChangeTextInRange_replacementString(range, u16(s)));
    text->replaceCharactersInRange_withString(range, u16(s));
    text->didChangeText();
  }

  pf::Ref<pf::Window> window = pf::make<pf::Window>();
  pf::Ref<pf::TextView> text = pf::make<pf::TextView>(pf::Rect(0, 0, 300, 20));
};

TEST_F(TextUndoTest, TypingIsOneStepUntilCoalescingBreaksAndOtherEditsAreStepsOfTheirOwn) {
  text->setString(u16(u"Title: "));
  EXPECT_FALSE(undo().canUndo()) << "setting the text is no edit";
  // "Hello" fills units 7 to 11, so removing {11,1} takes the "o". Five keys and a Backspace count
  // as one step.
  type(u"Hello");
  typeOver(pf::Range{11, 1}, u"");  // Backspace
  EXPECT_EQ(utf8(text->string()), "Title: Hell");
  EXPECT_EQ(undo().undoCount(), 1u);
  EXPECT_EQ(utf8(undo().undoMenuItemTitle()), "Undo Typing");

  int notices = 0;
  auto observation = pf::NotificationCenter::defaultCenter().observe(
      pf::TextView::TextDidChangeNotification, pf::Value(pf::Ref<pf::Object>(text)),
      [&](const pf::Notification&) { ++notices; });
  undo().undo();
  EXPECT_EQ(utf8(text->string()), "Title: ");
  EXPECT_EQ(notices, 1) << "an undo is noticed as an edit is";
  undo().redo();
  EXPECT_EQ(utf8(text->string()), "Title: Hell");
  EXPECT_EQ(text->selectedRange(), (pf::Range{7, 4})) << "the redone text is selected";

  // Redoing ended the typing: the next typing is a step of its own, and so is typing after
  // the coalescing was broken.
  text->setSelectedRange(pf::Range{11, 0});
  type(u"o");
  text->breakUndoCoalescing();
  type(u"!");
  EXPECT_EQ(undo().undoCount(), 3u);
  undo().undo();
  EXPECT_EQ(utf8(text->string()), "Title: Hello");

  // A paste is a named step of its own, and it ends the typing before it.
  text->setSelectedRange(pf::Range{12, 0});
  type(u"s");
  // The insertion point stood at 13, but the text is now 10 units long, so it is cut back to the
  // end; that is why the "x" follows the "s".
  replace(pf::Range{0, 7}, u"Re: ", u"Paste");
  type(u"x");
  EXPECT_EQ(utf8(text->string()), "Re: Hellosx");
  undo().undo();
  EXPECT_EQ(utf8(undo().undoMenuItemTitle()), "Undo Paste");
  undo().undo();
  EXPECT_EQ(utf8(text->string()), "Title: Hellos");
  EXPECT_EQ(utf8(undo().redoMenuItemTitle()), "Redo Paste");
  // Takes back only the "s": the "o" was typed earlier as a step of its own.
  undo().undo();
  EXPECT_EQ(utf8(text->string()), "Title: Hello");
}

TEST_F(TextUndoTest, TypingThatReachesBeyondWhatWasTypedGivesTheOriginalTextBack) {
  text->setString(u16(u"abc"));
  text->textStorage().addAttribute(pf::UnderlineStyleAttributeName, pf::Value(1), {0, 3});
  text->setSelectedRange(pf::Range{3, 0});
  // The text goes from "abcd" to "ab" to "aXY" within one step. That step began as an insertion at
  // 3 and must grow backwards to take in the original "bc", so that undoing puts it back in place
  // of "XY".
  type(u"d");
  typeOver(pf::Range{2, 2}, u"");    // two Backspaces past the typed "d"
  typeOver(pf::Range{1, 1}, u"XY");  // and typing over the "b" before them
  EXPECT_EQ(utf8(text->string()), "aXY");
  EXPECT_EQ(undo().undoCount(), 1u);
  undo().undo();
  EXPECT_EQ(utf8(text->string()), "abc");
  // Unit 2 is the "c" that was deleted and put back; its underline shows that the step kept
  // attributes and not just characters.
  EXPECT_EQ(text->textStorage().attributeAt(pf::UnderlineStyleAttributeName, 2).integerValue(), 1)
      << "the original text comes back with its attributes";
}

TEST_F(TextUndoTest, NothingIsRegisteredWithoutUndoAllowedOrARefusedChange) {
  struct Refusing : pf::Object, pf::TextViewDelegate {
    std::optional<bool> textView_shouldChangeTextInRange_replacementString(
        pf::TextView&, pf::Range, const pf::String&) override {
      return false;
    }
  };
  text->setAllowsUndo(false);
  // Typed but not registered, so the text holds "a" with nothing to undo.
  type(u"a");
  EXPECT_FALSE(undo().canUndo());
  text->setAllowsUndo(true);
  auto refusing = pf::make<Refusing>();
  text->setDelegate(refusing.get());
  // Typing asks the delegate too, so the "b" reaches neither the text nor the undo steps.
  type(u"b");
  EXPECT_FALSE(undo().canUndo());
  EXPECT_EQ(utf8(text->string()), "a");
}

TEST_F(TextUndoTest, TheWindowAnswersUndoAndRedoAndNamesThemInItsMenu) {
  auto menu = pf::make<pf::Menu>(u16(u"Edit"));
  auto undoItem = menu->addItemWithTitle(u16(u"Undo"), "undo:", u"z");
  auto redoItem = menu->addItemWithTitle(u16(u"Redo"), "redo:", u"Z");
  // The items are given the window as target, so their state and titles come from it and not from
  // a search for a responder.
  undoItem->setTarget(window.get());
  redoItem->setTarget(window.get());
  menu->update();
  EXPECT_FALSE(undoItem->isEnabled());
  EXPECT_FALSE(redoItem->isEnabled());

  type(u"Hi");
  // The items change only when the menu is updated, so an update comes before each group of checks
  // that follows a change.
  menu->update();
  EXPECT_TRUE(undoItem->isEnabled());
  EXPECT_EQ(utf8(undoItem->title()), "Undo Typing");
  EXPECT_FALSE(redoItem->isEnabled());
  EXPECT_EQ(utf8(redoItem->title()), "Redo");

  // Sends the action by its selector, as a menu item would, instead of calling the undo manager.
  EXPECT_TRUE(window->performAction(pf::Selector("undo:"), pf::Value()));
  EXPECT_EQ(utf8(text->string()), "");
  menu->update();
  EXPECT_FALSE(undoItem->isEnabled());
  EXPECT_EQ(utf8(undoItem->title()), "Undo");
  EXPECT_TRUE(redoItem->isEnabled());
  EXPECT_EQ(utf8(redoItem->title()), "Redo Typing");
  EXPECT_TRUE(window->performAction(pf::Selector("redo:"), pf::Value()));
  EXPECT_EQ(utf8(text->string()), "Hi");
}

}  // namespace
