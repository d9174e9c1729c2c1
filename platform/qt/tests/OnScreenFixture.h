#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "pf/Ref.h"
#include "pf/Runtime.h"
#include "pf/qt/Display.h"
#include "pf/qt/VirtualDisplay.h"
#include "pf/test/ScopedEnv.h"
#include "pf/test/ScopedPreferences.h"
#include "pf/test/TempDir.h"
#include "pf/ui/Window.h"

namespace pf::qt::test {

// A window on the process's own virtual display: SetUp skips the test when no display can
// run and otherwise opens it, with platform faults failing the test and a preference store
// and a folder of the test's own; a fixture then makes its window and shows it. TearDown
// closes the window and the display.
class OnScreenFixture : public ::testing::Test {
 protected:
  explicit OnScreenFixture(const std::string& folderPrefix = "refloom-on-screen")
      : dir(folderPrefix) {}

  void SetUp() override {
    std::string why;
    if (!VirtualDisplay::ensure(&why)) GTEST_SKIP() << why;
    rt.setFaultHandler([](const std::string& m) { ADD_FAILURE() << "platform fault: " << m; });
    display = Display::open(rt, &why);
    ASSERT_TRUE(display) << why;
  }
  void TearDown() override {
    if (window) window->close();
    if (display) display->processEvents();
    display.reset();
  }

  // Brings the window to the front and waits until the display shows it.
  void show(pf::Window& shown) {
    shown.makeKeyAndOrderFront();
    ASSERT_TRUE(display->runUntil([&] { return display->isShown(shown); }));
  }

  // The server is named for this test only: programs other tests start run headless.
  pf::test::ScopedEnv displayName{"DISPLAY", nullptr};
  pf::Runtime rt;
  pf::test::TempDir dir;
  pf::test::ScopedPreferences prefs{dir / "prefs"};
  std::unique_ptr<Display> display;
  pf::Ref<pf::Window> window;
};

}  // namespace pf::qt::test
