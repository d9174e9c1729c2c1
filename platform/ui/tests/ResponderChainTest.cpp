/*
 * Checks which object an application picks to handle an action, when a window hands over its first
 * responder, and whether an exact class test counts subclasses. The main test builds a key panel
 * and a separate main window, lists every link in Chain in the order expected, and moves the first
 * responding link along that list one place at a time. All links write to one log, so a send shows
 * who handled the action and that nobody else did. The fixture installs its own application and
 * document controller before the test body runs, because both are links themselves.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "pf/ui/Application.h"
#include "pf/ui/Document.h"
#include "pf/ui/DocumentController.h"
#include "pf/ui/Panel.h"
#include "pf/ui/View.h"
#include "pf/ui/ViewController.h"
#include "pf/ui/Window.h"
#include "pf/ui/WindowController.h"
#include "platform/ui/tests/UiFixture.h"

namespace {

using uitest::Acting;

// The links of a chain in the order it is walked; each can be told to respond or not.
struct Chain {
  // The nodes keep a pointer to this log, so the Chain must stay where it is, uncopied, for as
  // long as actions are sent to them.
  std::vector<std::string> log;
  // Plain pointers: the test's own Refs keep the objects alive. Index i means the same link here,
  // in names and in setters.
  std::vector<pf::Object*> nodes;
  std::vector<std::string> names;
  // Each closure keeps the node's concrete type, which is lost once the node is stored as a
  // pf::Object pointer.
  std::vector<std::function<void(bool)>> setters;

  template <class T>
  void add(T& node, const std::string& name) {
    node.name = name;
    node.log = &log;
    nodes.push_back(&node);
    names.push_back(name);
    setters.push_back([&node](bool on) { node.responds = on; });
  }
  // Links from `first` on respond; those before don't.
  void respondFrom(std::size_t first) {
    // With first = 2, links 0 and 1 are off and the rest on; first == nodes.size() turns every
    // link off.
    for (std::size_t i = 0; i < nodes.size(); ++i)
      setters[i](i >= first);
  }
};

class ResponderChainTest : public uitest::UiTest {
 protected:
  // EXPECT rather than ASSERT, because a fatal assertion returns from its function and can't be
  // used in a constructor. Both members below are already built when this body runs.
  ResponderChainTest() {
    EXPECT_TRUE(pf::Application::install(app_));
    EXPECT_TRUE(pf::DocumentController::install(docs_));
  }

  pf::Ref<Acting<pf::Application>> app_ = pf::make<Acting<pf::Application>>();
  pf::Ref<Acting<pf::DocumentController>> docs_ = pf::make<Acting<pf::DocumentController>>();
};

TEST_F(ResponderChainTest, ActionGoesToTheFirstRespondingLinkInTheChainOrder) {
  Chain chain;
  auto track = [&](auto& node, const std::string& name) { chain.add(node, name); };

  // The main window: a document window with delegate, controller and document.
  auto mainWin = pf::make<Acting<pf::Window>>();
  auto mainDelegate = pf::make<Acting<pf::Responder>>();
  auto mainDoc = pf::make<Acting<pf::Document>>();
  auto mainWC = pf::make<Acting<pf::WindowController>>(pf::Ref<pf::Window>(mainWin));
  mainWin->setDelegate(mainDelegate.get());
  mainDoc->addWindowController(mainWC);
  // Ordered front before the panel, so that the panel then takes key status while this window
  // stays main.
  mainWin->makeKeyAndOrderFront();

  // The key window: a panel (never main) whose first responder sits in a view that a view
  // controller manages.
  auto keyWin = pf::make<Acting<pf::Panel>>();
  auto keyDelegate = pf::make<Acting<pf::Responder>>();
  auto keyDoc = pf::make<Acting<pf::Document>>();
  auto keyWC = pf::make<Acting<pf::WindowController>>(pf::Ref<pf::Window>(keyWin));
  keyWin->setDelegate(keyDelegate.get());
  keyDoc->addWindowController(keyWC);
  auto content = pf::make<Acting<pf::View>>(pf::Rect(0, 0, 400, 200));
  keyWin->setContentView(content);
  auto box = pf::make<Acting<pf::View>>(pf::Rect(10, 10, 200, 100));
  auto boxController = pf::make<Acting<pf::ViewController>>();
  boxController->setView(box);
  content->addSubview(box);
  // A window refuses a view that doesn't accept first responder, so the chain couldn't start here
  // without this override.
  struct Field : Acting<pf::View> {
    using Acting<pf::View>::Acting;
    bool acceptsFirstResponder() const override { return true; }
  };
  auto field = pf::make<Field>(pf::Rect(5, 5, 50, 20));
  box->addSubview(field);
  keyWin->makeKeyAndOrderFront();
  ASSERT_TRUE(keyWin->makeFirstResponder(field.get()));
  // The order below needs two different windows; if one were both key and main, the test would
  // stop here instead of failing in every pass.
  ASSERT_EQ(app().keyWindow(), keyWin.get());
  ASSERT_EQ(app().mainWindow(), mainWin.get());

  auto appDelegate = pf::make<Acting<pf::Responder>>();
  app().setDelegate(appDelegate.get());

  // The order of these calls is the expected order of the walk: views outward from the focus, with
  // a view's controller right after the view, then each window followed by its delegate,
  // controller and document, and the application's links last.
  track(*field, "field");
  track(*box, "box");
  track(*boxController, "box controller");
  track(*content, "content view");
  track(*keyWin, "key window");
  track(*keyDelegate, "key window delegate");
  track(*keyWC, "key window controller");
  track(*keyDoc, "key document");
  track(*mainWin, "main window");
  track(*mainDelegate, "main window delegate");
  track(*mainWC, "main window controller");
  track(*mainDoc, "main document");
  track(*app_, "application");
  track(*appDelegate, "application delegate");
  track(*docs_, "document controller");

  // Later links respond too, so a link asked out of turn would win and show. With first = 4 the
  // four links inside the panel are silent, and the key window must be chosen although ten links
  // after it would also respond.
  for (std::size_t first = 0; first < chain.nodes.size(); ++first) {
    SCOPED_TRACE("first responding link: " + chain.names[first]);
    chain.respondFrom(first);
    chain.log.clear();
    EXPECT_EQ(app().targetForAction("doIt:"), chain.nodes[first]);
    EXPECT_TRUE(app().sendAction("doIt:", nullptr, nullptr));
    // The log was cleared before both calls, so one entry also shows that looking up a target
    // delivers nothing.
    EXPECT_EQ(chain.log, std::vector<std::string>{chain.names[first]});
  }
  chain.respondFrom(chain.nodes.size());
  EXPECT_EQ(app().targetForAction("doIt:"), nullptr);
  EXPECT_FALSE(app().sendAction("doIt:", nullptr, nullptr));
}

TEST_F(ResponderChainTest, AnExplicitTargetGetsTheActionOnlyWhenItResponds) {
  std::vector<std::string> log;
  auto win = pf::make<Acting<pf::Window>>();
  win->name = "window";
  win->log = &log;
  // The window would take the action if the send fell back to the chain, and its name would then
  // appear in the log.
  win->responds = true;
  win->makeKeyAndOrderFront();
  auto target = pf::make<Acting<pf::Responder>>();
  target->name = "target";
  target->log = &log;

  target->responds = true;
  EXPECT_TRUE(app().sendAction("doIt:", target.get(), nullptr));
  // A target that doesn't respond gets nothing, and the chain isn't asked instead.
  target->responds = false;
  EXPECT_FALSE(app().sendAction("doIt:", target.get(), nullptr));
  // The single entry comes from the first send; the refused one added neither name.
  EXPECT_EQ(log, std::vector<std::string>{"target"});
}

TEST_F(ResponderChainTest, FirstResponderChangesOnlyWhenBothSidesAgree) {
  struct Focus : pf::View {
    using pf::View::View;
    // Every answer starts as yes, so each refusal below comes from the one flag just turned off.
    bool accepts = true, resigns = true, becomes = true;
    bool acceptsFirstResponder() const override { return accepts; }
    bool resignFirstResponder() override { return resigns; }
    bool becomeFirstResponder() override { return becomes; }
  };
  auto win = pf::make<pf::Window>();
  auto a = pf::make<Focus>(pf::Rect(0, 0, 10, 10));
  auto b = pf::make<Focus>(pf::Rect(20, 0, 10, 10));
  win->contentView()->addSubviews({a, b});
  ASSERT_TRUE(win->makeFirstResponder(a.get()));

  b->accepts = false;
  EXPECT_FALSE(win->makeFirstResponder(b.get()));
  EXPECT_EQ(win->firstResponder(), a.get());
  // Restored before a refuses to resign, so that the next failure can only be a's doing.
  b->accepts = true;
  a->resigns = false;
  EXPECT_FALSE(win->makeFirstResponder(b.get()));
  EXPECT_EQ(win->firstResponder(), a.get());
  a->resigns = true;
  EXPECT_TRUE(win->makeFirstResponder(b.get()));
  EXPECT_EQ(win->firstResponder(), b.get());

  // A first responder that leaves the window hands the focus back to the window.
  b->removeFromSuperview();
  EXPECT_EQ(win->firstResponder(), win.get());
}

TEST_F(ResponderChainTest, ClassIdentityIsExactNotBySubclass) {
  struct ReferenceWindow : pf::Window {};
  struct SpecialReferenceWindow : ReferenceWindow {};
  auto plain = pf::make<pf::Window>();
  auto ref = pf::make<ReferenceWindow>();
  auto special = pf::make<SpecialReferenceWindow>();
  // Each match adds 1. The SpecialReferenceWindow is a ReferenceWindow too, so a test that
  // accepted subclasses would count 2. None of the windows has been ordered front, yet the list
  // must hold them.
  int exact = 0;
  for (pf::Window* w : app().windows())
    exact += pf::isExactly<ReferenceWindow>(*w);
  EXPECT_EQ(exact, 1);
  EXPECT_TRUE(pf::isExactly<pf::Window>(*plain));
  EXPECT_FALSE(pf::isExactly<ReferenceWindow>(*special));
}

}  // namespace
