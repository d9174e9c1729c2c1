/*
 * Tests loading of nibs, which here are builder functions kept by name in a shared registry. A
 * controller made with a nib name runs the builder when its window or view is first asked for. The
 * builder makes objects through the context and hands over a closure that fills the owner's
 * outlets once building has succeeded. Named test objects write to one shared log as they wake, so
 * the tests can check the order, and the failing builders show that a load which stops partway
 * leaves no window, outlet or log entry behind.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "pf/test/NibFault.h"
#include "pf/ui/Button.h"
#include "pf/ui/Document.h"
#include "pf/ui/NibRegistry.h"
#include "pf/ui/View.h"
#include "pf/ui/ViewController.h"
#include "pf/ui/Window.h"
#include "pf/ui/WindowController.h"
#include "platform/ui/tests/UiFixture.h"

namespace {

// Points at the running fixture's log; while it is null, waking objects record nothing.
std::vector<std::string>* gAwoken = nullptr;

// Inherits the base's constructors, so a window, a button and a controller can all be given the
// same logging without a class for each.
template <class Base>
struct Awake : Base {
  using Base::Base;
  std::string name;
  void awakeFromNib() override {
    if (gAwoken) gAwoken->push_back(name);
  }
};

// A progress window's controller with its outlets.
class ProgressController : public Awake<pf::WindowController> {
 public:
  using Awake<pf::WindowController>::Awake;
  // Weak, so the outlet alone does not keep the button alive.
  pf::Weak<pf::Button> cancel;
};

// The names are set while building because waking comes later and logs whatever name is there by
// then.
bool buildProgressWindow(pf::NibContext& nib) {
  auto& owner = nib.owner<ProgressController>();
  auto win = nib.make<Awake<pf::Window>>(pf::Rect{0, 0, 400, 86}, pf::WindowStyleTitled);
  win->name = "window";
  auto cancel = nib.make<Awake<pf::Button>>(pf::Rect{312, 28, 72, 32}, u"Cancel");
  cancel->name = "button";
  win->contentView()->addSubview(cancel);
  // The outlets are filled in a closure, not here, so that a load that fails leaves the owner as
  // it was. The owner is captured by reference and must outlive the load.
  nib.connect([&owner, win, cancel] {
    owner.setWindow(win);
    owner.cancel = cancel;
  });
  return true;
}

class NibTest : public uitest::UiTest {
 protected:
  NibTest() {
    gAwoken = &awoken;
    auto& nibs = pf::NibRegistry::shared();
    nibs.add("progressWindow", buildProgressWindow);
    // Registers a connection before it answers false; were that closure run all the same, the
    // owner would end up with a window and the test would see it.
    nibs.add("Refuses", [](pf::NibContext& nib) {
      auto& owner = nib.owner<ProgressController>();
      nib.make<pf::Window>();
      nib.connect([&owner] { owner.setWindow(pf::make<pf::Window>()); });
      return false;
    });
    // The return type is spelled out because a lambda without a return statement would be deduced
    // to return void.
    nibs.add("Throws", [](pf::NibContext& nib) -> bool {
      nib.make<pf::Window>();
      throw std::runtime_error("missing image");
    });
  }
  // The log is a member and dies with the fixture, so the global pointer must not outlast it.
  ~NibTest() override { gAwoken = nullptr; }
  std::vector<std::string> awoken;
};

TEST_F(NibTest, LoadMakesTheObjectsConnectsOutletsAndWakesThemOwnerLast) {
  auto owner = pf::make<ProgressController>("progressWindow");
  // Must come before window(), whose first call loads the nib and wakes the owner under this name.
  owner->name = "owner";
  pf::Window* w = owner->window();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->nibName(), "progressWindow");
  EXPECT_EQ(w->windowController(), owner.get());
  ASSERT_TRUE(owner->cancel);
  EXPECT_EQ(owner->cancel->title(), pf::String(u"Cancel"));
  // Made objects wake in the order they were made, then the owner, so its awakeFromNib can count
  // on the others being ready.
  EXPECT_EQ(awoken, (std::vector<std::string>{"window", "button", "owner"}));
  // The window and the button; the owner existed before the load and is not counted.
  EXPECT_EQ(owner->nibObjects().size(), 2u);
  EXPECT_EQ(owner->window(), w);  // loaded once
}

TEST_F(NibTest, FailedLoadMakesNothingAndTouchesNoOutlet) {
  struct Case {
    const char* name;
    const char* nib;
    bool fault;
  };
  const Case cases[] = {
      {"unknown name", "NoSuchNib", false},
      {"builder answers false", "Refuses", false},
      {"builder throws", "Throws", false},
      {"injected fault", "progressWindow", true},
      {"owner of the wrong class", "progressWindow", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    awoken.clear();
    // Taken before the load, so a window that a builder made and the failed load kept would raise
    // the later count.
    long windowsBefore = static_cast<long>(app().windows().size());
    pf::Ref<pf::Object> owner;
    pf::NibObjects result;
    // This row is picked out by its name: reword it in the table only, and it takes the other
    // branch, where the good nib loads and the expectations fail.
    if (std::string(c.name) == "owner of the wrong class") {
      owner = pf::make<pf::ViewController>();
      result = pf::NibRegistry::shared().load(c.nib, *owner);
    } else {
      auto wc = pf::make<ProgressController>(c.nib);
      owner = wc;
      // Optional, so that only the fault row arms it; it then lasts to the end of this block and
      // covers both the load by window() and the direct one below.
      std::optional<pf::test::NibFault> fault;
      if (c.fault) fault.emplace(c.nib);
      EXPECT_EQ(wc->window(), nullptr);
      EXPECT_FALSE(wc->cancel);
      result = pf::NibRegistry::shared().load(c.nib, *owner);
    }
    EXPECT_FALSE(result);
    EXPECT_TRUE(result.objects.empty());
    EXPECT_TRUE(awoken.empty());
    EXPECT_EQ(static_cast<long>(app().windows().size()), windowsBefore);  // made ones are gone
  }
}

TEST_F(NibTest, FaultOnceFailsOnlyTheNextLoad) {
  auto first = pf::make<ProgressController>("progressWindow");
  {
    // The first load uses the fault up, so the second controller succeeds although the fault
    // object is still in scope.
    auto fault = pf::test::NibFault::once("progressWindow");
    EXPECT_EQ(first->window(), nullptr);
    auto second = pf::make<ProgressController>("progressWindow");
    EXPECT_NE(second->window(), nullptr);
  }
  // The controller that failed tries no more (as a window controller does).
  EXPECT_EQ(first->window(), nullptr);
}

TEST_F(NibTest, ViewControllerTakesItsViewFromItsNib) {
  pf::NibRegistry::shared().add("Package Checkbox View", [](pf::NibContext& nib) {
    auto& owner = nib.owner<pf::ViewController>();
    auto view = nib.make<pf::View>(pf::Rect(0, 0, 200, 30));
    auto box = nib.make<pf::Button>(pf::Rect(10, 5, 180, 20), u"Save as package");
    box->setButtonType(pf::ButtonType::Switch);
    view->addSubview(box);
    nib.connect([&owner, view] { owner.setView(view); });
    return true;
  });
  auto vc = pf::make<pf::ViewController>("Package Checkbox View");
  ASSERT_NE(vc->view(), nullptr);
  EXPECT_EQ(vc->view()->viewController(), vc.get());
  // Events the view does not handle go on to its controller.
  EXPECT_EQ(vc->view()->nextResponder(), vc.get());
  {
    pf::test::NibFault fault("Package Checkbox View");
    auto failing = pf::make<pf::ViewController>("Package Checkbox View");
    EXPECT_EQ(failing->view(), nullptr);
  }
}

TEST_F(NibTest, DocumentMakesItsWindowControllerFromItsNib) {
  struct Doc : pf::Document {
    std::string windowNibName() const override { return "DocWindow"; }
    int loaded = 0;
    void windowControllerDidLoadNib(pf::WindowController&) override { ++loaded; }
  };
  pf::NibRegistry::shared().add("DocWindow", [](pf::NibContext& nib) {
    auto& doc = nib.owner<Doc>();
    auto win = nib.make<pf::Window>();
    // The nib's owner is the document, not the window controller, so the closure looks the
    // controller up; it must already be in the document's list when the nib loads.
    nib.connect([&doc, win] { doc.windowControllers().front()->setWindow(win); });
    return true;
  });
  auto doc = pf::make<Doc>();
  // Set before there is a window, which must still come up with this title.
  doc->setDisplayName(u"Library.ozk");
  doc->makeWindowControllers();
  doc->showWindows();
  pf::Window* w = doc->windowForSheet();
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(w->title(), pf::String(u"Library.ozk"));
  EXPECT_EQ(doc->loaded, 1);
}

}  // namespace
