// The installer's windows drawn on the test's own virtual display: the wizard's component
// outline and startup folders pages, and the application installer's window, each kept as
// a screenshot under the build's test-artifacts/.
#ifdef REFLOOM_WITH_DISPLAY

#include <gtest/gtest.h>

#include <memory>

#include "installer/src/PlatformOps.h"
#include "installer/src/RefloomInstaller.h"
#include "installer/src/ecController.h"
#include "installer/tests/FakeMachine.h"
#include "pf/Runtime.h"
#include "pf/qt/Display.h"
#include "pf/qt/VirtualDisplay.h"
#include "pf/test/ScopedEnv.h"
#include "pf/ui/Button.h"
#include "pf/ui/NibRegistry.h"
#include "pf/ui/OutlineView.h"
#include "pf/ui/Window.h"

namespace {

namespace fs = std::filesystem;
using installertest::FakeMachine;

class InstallerOnScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!pf::qt::VirtualDisplay::ensure(&why)) GTEST_SKIP() << why;
    rt.setFaultHandler([](const std::string& m) { ADD_FAILURE() << "platform fault: " << m; });
    display = pf::qt::Display::open(rt, &why);
    ASSERT_TRUE(display) << why;
    ecController::registerNibs(pf::NibRegistry::shared());
    RefloomInstaller::registerNibs(pf::NibRegistry::shared());
    controller = pf::make<ecController>(
        ops, ecController::Folders{INSTALLER_RESOURCES, fs::path(REFLOOM_BINARY_DIR) / "Resources",
                                   machine.dir / "bin/refloom-installer"});
  }
  void TearDown() override {
    for (pf::Window* w : shown)
      w->close();
    if (display) display->processEvents();
    display.reset();
  }

  void show(pf::Window& window) {
    window.makeKeyAndOrderFront();
    shown.push_back(&window);
    ASSERT_TRUE(display->runUntil([&] { return display->isShown(window); }));
    // A click on a window the window manager has not yet made active may only activate it.
    ASSERT_TRUE(display->runUntil([&] { return window.isKeyWindow(); }));
    display->processEvents();
  }
  void screenshot(pf::Window& window, const std::string& name) {
    const fs::path png = fs::path(REFLOOM_BINARY_DIR) / "test-artifacts" / name;
    fs::create_directories(png.parent_path());
    display->processEvents();
    ASSERT_TRUE(display->writeScreenshot(window, png.string())) << png;
    EXPECT_GT(fs::file_size(png), 1000u);
  }

  // Programs the tests start meet only this display's name when they ask for one.
  pf::test::ScopedEnv displayName{"DISPLAY", nullptr};
  FakeMachine machine;
  pf::Runtime rt;
  std::unique_ptr<pf::qt::Display> display;
  SystemPlatformOps ops{SystemPlatformOps::Options{machine.root, {}, REFLOOM_INSTALLER}};
  pf::Ref<ecController> controller;
  std::vector<pf::Window*> shown;
};

TEST_F(InstallerOnScreen, TheWizardShowsTheComponentsAndTheStartupFoldersOfTheWordProcessors) {
  pf::Window* window = controller->window();
  ASSERT_NE(window, nullptr);
  controller->startCustomState();
  ASSERT_EQ(controller->shownPage(), Page::kComponents);
  show(*window);
  // A click on a component's check box, where the display shows it, checks the component
  // and its parts.
  pf::OutlineView* outline = controller->componentOutline();
  long contentRow = -1;
  for (long row = 0; row < outline->numberOfRows(); ++row)
    if (auto* item = dynamic_cast<ecItem*>(outline->itemAtRow(row)))
      if (item->getItemName() == "Content Files") contentRow = row;
  ASSERT_GE(contentRow, 0);
  const pf::Rect cell = outline->frameOfCellAtColumn_row(1, contentRow);
  const pf::Point at =
      outline->convertPointTo(pf::Point{cell.minX() + 8, cell.minY() + cell.height() / 2}, nullptr);
  ASSERT_TRUE(display->click(*window, at));
  ASSERT_TRUE(display->runUntil([&] { return controller->rules().getItemState(1) == 1; }));
  EXPECT_EQ(controller->rules().getItemState(2), 1);
  EXPECT_EQ(controller->rules().getItemState(3), 1);
  screenshot(*window, "installer-components.png");
  controller->button("nextBtn")->performClick(nullptr);
  ASSERT_EQ(controller->shownPage(), Page::kStartupFolders);
  screenshot(*window, "installer-startup-folders.png");
}

TEST_F(InstallerOnScreen, TheApplicationInstallerOffersItsInstall) {
  auto installer = pf::make<RefloomInstaller>(*controller, ops, machine.dir / "Resources");
  pf::Window* window = installer->window();
  ASSERT_NE(window, nullptr);
  window->center();
  show(*window);
  EXPECT_EQ(window->title(), pf::String(u"Install Refloom 20"));
  screenshot(*window, "installer-application.png");
}

}  // namespace

#endif
