/*
 * Checks ActionRerouter with real controls in a view: a control keeps running its own action, and
 * a second target hears of it too while rerouting is on. Two recorders write to one log, so it
 * shows who ran, in which order and for which sender. The tests attach the rerouter to a panel,
 * act on the controls as a user would, and compare the log as rerouting begins or the view is
 * detached.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/core/Window/ActionRerouter.h"
#include "pf/MethodTable.h"
#include "pf/test/TestRuntime.h"
#include "pf/ui/Button.h"
#include "pf/ui/TextField.h"
#include "pf/ui/TextView.h"
#include "pf/ui/Window.h"

namespace {

// Notes which of its two actions ran, and with which sender.
class Recorder : public pf::Object {
 public:
  // Not owned, and written through without a null check, so it must be set before either action
  // runs.
  std::vector<std::string>* log = nullptr;
  std::string name;
  void own(pf::Object* sender) { log->push_back(name + " own " + describe(sender)); }
  void controlChanged(pf::Object* sender) { log->push_back(name + " changed " + describe(sender)); }
  static std::string describe(pf::Object* o) {
    if (auto* b = dynamic_cast<pf::Button*>(o)) return b->title().displayUtf8();
    if (dynamic_cast<pf::TextField*>(o)) return "field";
    if (dynamic_cast<pf::TextView*>(o)) return "text";
    return "?";
  }
  // The table ties selector names to the methods. Controls and the rerouter are given only a name,
  // so a new action has to be entered here as well.
  const pf::MethodTable& methods() const override {
    static const auto t = pf::MethodTable::of<Recorder>(pf::Object::classMethods())
                              .action("own:", &Recorder::own)
                              .action("controlChanged:", &Recorder::controlChanged);
    return t;
  }
};

class Rerouting : public ::testing::Test {
 protected:
  Rerouting() {
    owner->log = observer->log = &log;
    owner->name = "owner";
    observer->name = "observer";
    rerouter->setTarget(observer.get());
    rerouter->setAction(pf::Selector("controlChanged:"));
  }
  pf::Ref<pf::Button> checkbox(const char16_t* title) {
    auto b = pf::make<pf::Button>(pf::Rect(0, 0, 20, 20), title);
    b->setButtonType(pf::ButtonType::Switch);
    b->setTarget(owner.get());
    b->setAction(pf::Selector("own:"));
    return b;
  }

  // Declared first, so it is built before the objects below and destroyed after them.
  pf::test::TestRuntime runtime;
  std::vector<std::string> log;
  pf::Ref<Recorder> owner = pf::make<Recorder>();
  pf::Ref<Recorder> observer = pf::make<Recorder>();
  pf::Ref<ActionRerouter> rerouter = pf::make<ActionRerouter>();
};

TEST_F(Rerouting, AControlRunsItsOwnActionOnceAndTheObserverOnlyWhileRerouting) {
  auto panel = pf::make<pf::View>(pf::Rect(0, 0, 200, 200));
  auto box = checkbox(u"box");
  panel->addSubview(box);
  rerouter->attachView(*panel);
  rerouter->attachView(*panel);  // switching pages back and forth wraps nothing twice
  box->performClick();
  EXPECT_EQ(log, (std::vector<std::string>{"owner own box"}));
  log.clear();
  rerouter->beginRerouting();
  box->performClick();
  EXPECT_EQ(log, (std::vector<std::string>{"owner own box", "observer changed box"}));
  // After a detach and a new attach the button's own action still runs exactly once.
  rerouter->detachView();
  // The button's target is now null, so its own action can come back on the next attach only from
  // what the rerouter remembered. Rerouting is not begun again either, yet the observer still
  // hears the click: detachView() leaves it on.
  EXPECT_EQ(box->target(), nullptr);
  rerouter->attachView(*panel);
  log.clear();
  box->performClick();
  EXPECT_EQ(log, (std::vector<std::string>{"owner own box", "observer changed box"}));
  EXPECT_EQ(rerouter->forwardeerCount(), 1u);
}

TEST_F(Rerouting, AControlThatWentIsForgottenAndNeverRunsForANewOne) {
  auto panel = pf::make<pf::View>(pf::Rect(0, 0, 200, 200));
  {
    auto old = checkbox(u"old");
    panel->addSubview(old);
    rerouter->attachView(*panel);
    EXPECT_EQ(rerouter->forwardeerCount(), 1u);
    // The panel gives up the control here and the local reference ends with the block; the count
    // then falls to 0 without a call on the rerouter.
    old->removeFromSuperview();
  }  // the old control is gone
  EXPECT_EQ(rerouter->forwardeerCount(), 0u);
  // A new control without its own target, wired to the rerouter: only the observer hears it.
  auto fresh = pf::make<pf::Button>(pf::Rect(0, 0, 20, 20), u"new");
  panel->addSubview(fresh);
  rerouter->attachView(*panel);
  rerouter->beginRerouting();
  fresh->performClick();
  EXPECT_EQ(log, (std::vector<std::string>{"observer changed new"}));
}

TEST_F(Rerouting, TextWithoutADelegateReportsEachChangeWhileRerouting) {
  auto panel = pf::make<pf::View>(pf::Rect(0, 0, 200, 200));
  auto field = pf::make<pf::TextField>(pf::Rect(0, 0, 100, 20));
  auto text = pf::make<pf::TextView>(pf::Rect(0, 30, 100, 40));
  auto owned = pf::make<pf::TextField>(pf::Rect(0, 80, 100, 20));
  owned->setDelegate(owner.get());
  panel->addSubviews({field, text, owned});
  rerouter->attachView(*panel);
  // Text with no delegate is taken over, while the field that already has the recorder as its
  // delegate keeps it and so stays out of the log.
  EXPECT_EQ(field->delegate(), rerouter.get());
  EXPECT_EQ(text->delegate(), rerouter.get());
  EXPECT_EQ(owned->delegate(), owner.get());

  field->userReplaceText(u"a");  // rerouting off: nothing
  EXPECT_TRUE(log.empty());
  rerouter->beginRerouting();
  field->userReplaceText(u"ab");
  text->didChangeText();
  owned->userReplaceText(u"x");  // has its own delegate: reports nothing
  EXPECT_EQ(log, (std::vector<std::string>{"observer changed field", "observer changed text"}));
  rerouter->detachView();
  EXPECT_EQ(text->delegate(), nullptr);
  EXPECT_EQ(field->delegate(), rerouter.get());  // text fields keep it
}

}  // namespace
