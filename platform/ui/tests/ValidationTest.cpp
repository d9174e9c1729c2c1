/*
 * Tests which menu items, toolbar items and buttons are enabled and which of them takes a key,
 * using a target whose validators can be switched on or off per case. The fixture makes that
 * target the delegate of the key window, so an action with no explicit target reaches it through
 * the responder chain. The table tests set the answers, put the item in a known state, run an
 * update, then compare both the resulting state and the list of validators asked. The remaining
 * tests choose items directly or send key events, and read what the target recorded as performed.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "pf/EventSource.h"
#include "pf/MethodTable.h"
#include "pf/ui/Application.h"
#include "pf/ui/Button.h"
#include "pf/ui/Menu.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/Toolbar.h"
#include "pf/ui/ToolbarItem.h"
#include "pf/ui/Window.h"
#include "platform/ui/tests/UiFixture.h"

namespace {

// A target with any mix of the three validators, each answering as told (nullopt: the
// class doesn't have that validator).
class Validating : public pf::Responder {
 public:
  std::optional<bool> menuAnswer, toolbarAnswer, uiAnswer;
  std::vector<std::string> asked;
  std::vector<std::string> performed;

  void act(pf::Object*) { performed.push_back("act:"); }
  bool validateMenuItem(pf::MenuItem& item) {
    asked.push_back("validateMenuItem:");
    return *menuAnswer;
  }
  bool validateToolbarItem(pf::ToolbarItem& item) {
    asked.push_back("validateToolbarItem:");
    return *toolbarAnswer;
  }
  bool validateUserInterfaceItem(pf::ValidatedItem& item) {
    asked.push_back("validateUserInterfaceItem:");
    return *uiAnswer;
  }
  // The method table below lists the three validators at all times, so this override is what makes
  // them appear and disappear. It also guards the dereferences above: a validator reads its
  // optional unchecked, which holds as long as the caller asks here first and gets false for an
  // empty one.
  bool respondsTo(const pf::Selector& s) const override {
    if (s == pf::Selector("validateMenuItem:")) return menuAnswer.has_value();
    if (s == pf::Selector("validateToolbarItem:")) return toolbarAnswer.has_value();
    if (s == pf::Selector("validateUserInterfaceItem:")) return uiAnswer.has_value();
    return pf::Responder::respondsTo(s);
  }
  // One static table serves all instances, so it can't depend on the answers of a single object.
  // It builds on the base class's table, which keeps the inherited methods reachable.
  const pf::MethodTable& methods() const override {
    static const auto t =
        pf::MethodTable::of<Validating>(pf::Responder::classMethods())
            .action("act:", &Validating::act)
            .method("validateMenuItem:", &Validating::validateMenuItem)
            .method("validateToolbarItem:", &Validating::validateToolbarItem)
            .method("validateUserInterfaceItem:", &Validating::validateUserInterfaceItem);
    return t;
  }
};

class ValidationTest : public uitest::UiTest {
 protected:
  // Both members are constructed before this body runs. The items in most tests have no target of
  // their own; they find this one because it is the delegate of the key window.
  ValidationTest() {
    window->makeKeyAndOrderFront();
    window->setDelegate(target.get());
  }
  pf::Ref<pf::Window> window = pf::make<pf::Window>();
  pf::Ref<Validating> target = pf::make<Validating>();
};

struct MenuCase {
  const char* name;
  const char* action;
  bool submenu;
  // An empty value takes the validator away, while false leaves it in place and makes it refuse.
  // The two lead to different results: with neither validator present, an answered action is
  // enabled.
  std::optional<bool> menuAnswer, uiAnswer;
  bool explicitStranger;  // the item's own target is an object that doesn't respond
  bool enabled;
  // The exact calls expected, in order. An empty list means the decision has to be made without
  // asking the target anything.
  std::vector<std::string> asked;
};

// Without an action, a submenu decides. With one, somebody has to answer it; then
// validateMenuItem: is asked if present, otherwise validateUserInterfaceItem:, otherwise the item
// is enabled. One validator's answer is final: in the fifth case the specific one says no and the
// general one, which would say yes, is not asked.
TEST_F(ValidationTest, MenuItemsAreEnabledByTheAutomaticRules) {
  const MenuCase cases[] = {
      {"no action, no submenu", nullptr, false, {}, {}, false, false, {}},
      {"no action, a submenu", nullptr, true, {}, {}, false, true, {}},
      {"nobody answers the action", "nobodyKnows:", false, {}, {}, false, false, {}},
      {"a target without validators", "act:", false, {}, {}, false, true, {}},
      {"validateMenuItem: says no",
       "act:",
       false,
       false,
       true,
       false,
       false,
       {"validateMenuItem:"}},
      {"validateMenuItem: wins over the general one",
       "act:",
       false,
       true,
       false,
       false,
       true,
       {"validateMenuItem:"}},
      {"validateUserInterfaceItem: alone decides",
       "act:",
       false,
       {},
       false,
       false,
       false,
       {"validateUserInterfaceItem:"}},
      {"an own target that doesn't respond", "act:", false, true, {}, true, false, {}},
  };
  // A plain responder has no act:, so an item aimed at it must end up disabled even though the
  // window's delegate could perform the action. An explicit target ends the search instead of
  // falling back to the chain.
  auto stranger = pf::make<pf::Responder>();
  for (const MenuCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto menu = pf::make<pf::Menu>();
    // A default-constructed selector is how an item is given no action.
    auto item = menu->addItemWithTitle(u"Item", c.action ? pf::Selector(c.action) : pf::Selector());
    if (c.submenu) item->setSubmenu(pf::make<pf::Menu>());
    if (c.explicitStranger) item->setTarget(stranger.get());
    target->menuAnswer = c.menuAnswer;
    target->uiAnswer = c.uiAnswer;
    target->asked.clear();
    // Starting from the opposite of the expected state means an update that changes nothing fails
    // the case.
    item->setEnabled(!c.enabled);
    menu->update();
    EXPECT_EQ(item->isEnabled(), c.enabled);
    EXPECT_EQ(target->asked, c.asked);
  }
}

TEST_F(ValidationTest, ValidatorMayRetitleAndCheckTheItem) {
  // Unlike Validating, this target doesn't override respondsTo: listing the validator in the
  // method table is enough for the menu to find it.
  struct Retitling : pf::Responder {
    void act(pf::Object*) {}
    bool validateMenuItem(pf::MenuItem& item) {
      item.setTitle(u"Hide Toolbar");
      item.setState(1);
      return true;
    }
    const pf::MethodTable& methods() const override {
      static const auto t = pf::MethodTable::of<Retitling>(pf::Responder::classMethods())
                                .action("act:", &Retitling::act)
                                .method("validateMenuItem:", &Retitling::validateMenuItem);
      return t;
    }
  };
  auto r = pf::make<Retitling>();
  auto menu = pf::make<pf::Menu>();
  auto item = menu->addItemWithTitle(u"Show Toolbar", "act:");
  item->setTarget(r.get());
  // No update() is called here, so opening the menu has to run the validation itself. Title and
  // check mark must already be changed when this returns, since that is what the opened menu
  // shows.
  menu->willOpen();
  EXPECT_EQ(item->title(), pf::String(u"Hide Toolbar"));
  EXPECT_EQ(item->state(), 1);
}

// The same unanswered action disables the item in the table above. With automatic enabling off,
// update() must leave the state the item was created with, which is enabled.
TEST_F(ValidationTest, WithoutAutomaticEnablingTheItemKeepsItsState) {
  auto menu = pf::make<pf::Menu>();
  menu->setAutoenablesItems(false);
  auto item = menu->addItemWithTitle(u"Orphan", "nobodyKnows:");
  menu->update();
  EXPECT_TRUE(item->isEnabled());
}

TEST_F(ValidationTest, DisabledItemDoesNothingWhenChosen) {
  auto menu = pf::make<pf::Menu>();
  auto item = menu->addItemWithTitle(u"Act", "act:");
  target->menuAnswer = false;
  // There is no update() between changing the answer and the click, so performClick has to
  // validate on its own at that moment. The first click is refused; after the answer flips, the
  // same item performs exactly once.
  item->performClick();
  EXPECT_TRUE(target->performed.empty());
  target->menuAnswer = true;
  item->performClick();
  EXPECT_EQ(target->performed, std::vector<std::string>{"act:"});
}

struct ToolbarCase {
  const char* name;
  const char* action;
  bool hasView;
  std::optional<bool> toolbarAnswer, uiAnswer;
  // The starting state is spelled out per case because the item with its own view has to keep it,
  // so it can't simply be the opposite of the result.
  bool enabledBefore, enabled;
  std::vector<std::string> asked;
};

// The order matches that of the menus, with validateToolbarItem: as the specific validator. An
// item without an action is disabled before anybody is asked. An item with its own view is
// skipped: both validators would refuse it, yet it stays enabled and neither is called.
TEST_F(ValidationTest, ToolbarItemsAreValidatedAfterEachEvent) {
  const ToolbarCase cases[] = {
      {"validateToolbarItem: first",
       "act:",
       false,
       false,
       true,
       true,
       false,
       {"validateToolbarItem:"}},
      {"then validateUserInterfaceItem:",
       "act:",
       false,
       {},
       true,
       false,
       true,
       {"validateUserInterfaceItem:"}},
      {"a target without validators", "act:", false, {}, {}, false, true, {}},
      {"no action", nullptr, false, true, true, true, false, {}},
      {"an item with its own view is left alone", "act:", true, false, false, true, true, {}},
  };
  for (const ToolbarCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto toolbar = pf::make<pf::Toolbar>("main");
    auto item = pf::make<pf::ToolbarItem>("Go To Word");
    if (c.action) item->setAction(c.action);
    if (c.hasView) item->setView(pf::make<pf::View>());
    item->setEnabled(c.enabledBefore);
    toolbar->insertItem(item, 0);
    // Validation goes through the window, so the item has to sit in the toolbar that the window
    // currently shows. Each case replaces the toolbar of the one before.
    window->setToolbar(toolbar);
    target->toolbarAnswer = c.toolbarAnswer;
    target->uiAnswer = c.uiAnswer;
    // Cleared after the setup, so only questions asked while the event is handled are counted.
    target->asked.clear();
    // Any event through the main loop ends with the windows' update.
    t.runtime().eventSource().post(pf::Event::keyDown(0, u"x"));
    t.driver().runDue();
    // Drains the queue without waiting and updates the windows after each event. The expected
    // lists hold at most one question, so the single key press has to lead to a single round of
    // validation.
    for (auto e = app().nextEvent(pf::AnyEventMask, 0); e;
         e = app().nextEvent(pf::AnyEventMask, 0)) {
      app().sendEvent(*e);
      app().updateWindows();
    }
    EXPECT_EQ(item->isEnabled(), c.enabled);
    EXPECT_EQ(target->asked, c.asked);
  }
}

TEST_F(ValidationTest, KeyEquivalentsGoToButtonsThenTheMainMenuThenTheResponderChain) {
  auto mainMenu = pf::make<pf::Menu>();
  auto file = mainMenu->addItemWithTitle(u"File");
  file->setSubmenu(pf::make<pf::Menu>(u"File"));
  // The case of the letter carries the Shift key: "o" is Command-O and "O" is Shift-Command-O. The
  // two items can therefore share a letter without taking each other's key.
  auto open = file->submenu()->addItemWithTitle(u"Open…", "act:", u"o");
  auto shiftOpen = file->submenu()->addItemWithTitle(u"Open Special…", "special:", u"O");
  app().setMainMenu(mainMenu);

  std::vector<std::string> clicked;
  struct Clicker : pf::Responder {
    std::vector<std::string>* log;
    void press(pf::Object*) { log->push_back("button"); }
    const pf::MethodTable& methods() const override {
      static const auto t = pf::MethodTable::of<Clicker>(pf::Responder::classMethods())
                                .action("press:", &Clicker::press);
      return t;
    }
  };
  auto clicker = pf::make<Clicker>();
  // Clicks are written through this pointer, so it must be set before a key can reach the button.
  clicker->log = &clicked;
  auto button = pf::make<pf::Button>(pf::Rect(10, 10, 80, 30), u"Go");
  button->setTarget(clicker.get());
  button->setAction("press:");
  button->setKeyEquivalent(u"g");
  button->setKeyEquivalentModifierMask(pf::CommandKeyMask);
  window->contentView()->addSubview(button);

  // The key makes the menu validate its item before performing it, so the target has to agree
  // first.
  target->menuAnswer = true;
  app().sendEvent(pf::Event::keyDown(31, u"o", pf::CommandKeyMask));
  EXPECT_EQ(target->performed, std::vector<std::string>{"act:"});

  app().sendEvent(pf::Event::keyDown(5, u"g", pf::CommandKeyMask));
  EXPECT_EQ(clicked, std::vector<std::string>{"button"});

  // Shift-Command-O is the upper-case equivalent, whose action nobody answers: it is
  // disabled, so nothing happens but the beep at the end of the chain.
  long beeps = app().beepCount();
  app().sendEvent(pf::Event::keyDown(31, u"O", pf::CommandKeyMask | pf::ShiftKeyMask));
  EXPECT_FALSE(shiftOpen->isEnabled());
  EXPECT_EQ(app().beepCount(), beeps + 1);

  // A disabled item doesn't take its key.
  target->menuAnswer = false;
  app().sendEvent(pf::Event::keyDown(31, u"o", pf::CommandKeyMask));
  // Still the one action from the first Command-O: the refused item added nothing.
  EXPECT_EQ(target->performed.size(), 1u);
  EXPECT_FALSE(open->isEnabled());
}

TEST_F(ValidationTest, ReturnPressesTheDefaultButtonAndEscapeTheCancelButton) {
  std::vector<std::string> pressed;
  // Despite its name this only builds a button and adds it to the window. No target is set, so
  // act: travels to the window's delegate like a menu action.
  auto press = [&](const char* title, std::u16string key) {
    auto b = pf::make<pf::Button>(pf::Rect(0, 0, 80, 30), pf::String::literal(title));
    b->setKeyEquivalent(std::move(key));
    b->setAction("act:");
    window->contentView()->addSubview(b);
    return b;
  };
  auto ok = press("OK", u"\r");
  auto cancel = press("Cancel", u"\x1b");
  // A button is neither a menu item nor a toolbar item, so the general validator is the one given
  // an answer; the other two stay absent.
  target->uiAnswer = true;
  app().sendEvent(pf::Event::keyDown(36, u"\r"));
  app().sendEvent(pf::Event::keyDown(53, u"\x1b"));
  EXPECT_EQ(target->performed.size(), 2u);
  EXPECT_EQ(window->defaultButton(), ok.get());
  // The default button is looked up by state as well as by key: once OK is disabled the window
  // reports none, although the button still holds Return as its key equivalent.
  ok->setEnabled(false);
  EXPECT_EQ(window->defaultButton(), nullptr);
}

}  // namespace
