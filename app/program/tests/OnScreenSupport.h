#pragma once

// What the tests that drive the program on a virtual display share.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/Application/ApplicationDefaults.h"
#include "app/core/Window/OZApplication.h"
#include "app/library/Window/Document/LibraryDocument.h"
#include "app/library/Window/Groups/GroupsPaneController.h"
#include "app/library/Window/Groups/GroupsTableCellView.h"
#include "app/library/Window/Groups/GroupsView.h"
#include "app/library/Window/List/LibraryRecordList.h"
#include "app/library/controllers/CLibraryController.h"
#include "app/library/controllers/CSyncController.h"
#include "app/program/ApplicationAssembly.h"
#include "app/program/SampleLibrary.h"
#include "app/program/tests/ProgramTestSupport.h"
#include "pf/RunLoop.h"
#include "pf/Runtime.h"
#include "pf/String.h"
#include "pf/TextConversion.h"
#include "pf/Timer.h"
#include "pf/qt/Display.h"
#include "pf/qt/VirtualDisplay.h"
#include "pf/test/ScopedEnv.h"
#include "pf/ui/DocumentController.h"
#include "pf/ui/Geometry.h"
#include "pf/ui/PopUpButton.h"
#include "pf/ui/View.h"
#include "pf/ui/Window.h"

namespace apptest {

// The process's processor time and the wall clock, in seconds: idle time is measured as
// the one's share of the other.
inline double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}
inline double WallSeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}
// Most of one processor an idle program may use. Under the sanitizers the few wake-ups there
// are, and what a step leaves to finish, cost several times as much; a loop that spins still
// shows tens of percent there.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr double kIdleCpuShare = 0.05;
#else
inline constexpr double kIdleCpuShare = 0.01;
#endif

// The centre of a view's rectangle in its window's coordinates, where a click lands.
inline pf::Point CentreInWindow(const pf::View& view, const pf::Rect& r) {
  return view.convertPointTo(pf::Point{r.minX() + r.width() / 2, r.minY() + r.height() / 2},
                             nullptr);
}

// Where a click on a list's cell (or, with the header's rectangle, on a column's title)
// lands in what the window shows: near the start of a wide column, whose middle (a title's
// column is a run of Ms long) may lie past the window's edge.
inline pf::Point NearStartInWindow(const pf::View& view, const pf::Rect& r) {
  return view.convertPointTo(
      pf::Point{r.minX() + std::min(40.0, r.width() / 2), r.minY() + r.height() / 2}, nullptr);
}

// Whether anything as dark as text is drawn in r (a view's rectangle, 2 points in from its
// edges) as the window shows it now.
inline bool InkDrawnIn(pf::qt::Display& display, pf::Window& window, const pf::View& view,
                       const pf::Rect& r) {
  display.redraw(window);
  display.processEvents();
  const std::optional<pf::Rect> content = display.shownContentRect(window);
  const std::vector<std::uint32_t> pixels = display.shownPixels(window);
  if (!content) return false;
  const long width = long(content->width()), height = long(content->height());
  if (pixels.size() != std::size_t(width * height)) return false;
  const pf::Point a = view.convertPointTo({r.minX() + 2, r.minY() + 2}, nullptr);
  const pf::Point b = view.convertPointTo({r.maxX() - 2, r.maxY() - 2}, nullptr);
  for (long y = long(std::min(a.y, b.y)); y < long(std::max(a.y, b.y)); ++y)
    for (long x = long(std::min(a.x, b.x)); x < long(std::max(a.x, b.x)); ++x) {
      // The pixels run from the top; the window's coordinates from the bottom.
      const long row = height - 1 - y;
      if (x < 0 || x >= width || row < 0 || row >= height) continue;
      const std::uint32_t colour = pixels[std::size_t(row * width + x)];
      if ((colour & 0xFF) < 0x70 && ((colour >> 8) & 0xFF) < 0x70 && ((colour >> 16) & 0xFF) < 0x70)
        return true;
    }
  return false;
}

// Chooses the item of that title in a pop-up of the open file dialog's accessory, on the
// screen: the pop-up clicked, then the item of the menu that opens. True once it is the
// choice; call again while it answers false.
inline bool ChooseInDialogAccessory(pf::qt::Display& display, const std::string& title) {
  pf::Window* panel = display.dialogAccessoryWindow();
  if (!panel) return false;
  const pf::String choice = pf::String::fromUtf8(title).value_or(pf::String());
  pf::PopUpButton* popup = nullptr;
  panel->contentView()->visit([&](pf::View& v) {
    auto* p = dynamic_cast<pf::PopUpButton*>(&v);
    if (!popup && p && p->indexOfItemWithTitle(choice) >= 0) popup = p;
  });
  if (!popup) return false;
  if (popup->titleOfSelectedItem() == choice) return true;
  if (display.contextMenuTitles().empty())
    (void)display.click(*panel, CentreInWindow(*popup, popup->bounds()));
  else
    (void)display.chooseContextMenuItem(title);
  return false;
}

// The first library the program has open, or none.
inline LibraryDocument* FirstOpenLibrary() {
  for (const auto& doc : pf::DocumentController::shared().documents())
    if (auto* lib = dynamic_cast<LibraryDocument*>(doc.get())) return lib;
  return nullptr;
}

// Launches the program with a library to open, as from a file manager, and waits until
// its window is shown with its references listed; the library, or none after 30 seconds.
inline LibraryDocument* LaunchShowingLibrary(pf::qt::Display& display, OZApplication& application,
                                             const std::filesystem::path& library) {
  application.openFiles({pf::String::literal(library.string())});
  application.finishLaunching();
  LibraryDocument* shown = nullptr;
  const bool ok = display.runUntil(
      [&] {
        shown = FirstOpenLibrary();
        return shown && shown->windowForSheet() && display.isShown(*shown->windowForSheet()) &&
               shown->libraryRecordList() && shown->libraryRecordList()->numberOfRows() > 1;
      },
      30);
  return ok ? shown : nullptr;
}

// The proxy variables unset for the test: loopback servers are reached directly.
inline void ClearProxyVariables(pf::test::ScopedEnv& env) {
  for (const char* name :
       {"https_proxy", "HTTPS_PROXY", "http_proxy", "HTTP_PROXY", "no_proxy", "NO_PROXY"})
    env.set(name, nullptr);
}

// The library's account and sync calls go to the sync service at url (a loopback one).
inline void UseSyncService(LibraryDocument& library, const std::string& url) {
  const std::string server = url + "?clientid=test-client";
  const std::wstring wideServer = pf::utf8ToWideReplacing(server);
  for (const wchar_t* key : {Transfer::kServer, Transfer::kFileAttachmentsXRPCServiceUrl})
    library.libraryController()->TransferDetails()->SetInfo(key, wideServer.c_str());
  auto* sync = library.libraryController()->FindSubController<CSyncController>();
  ASSERT_TRUE(sync);
  for (const char* key : {Transfer::akServer, Transfer::akFileAttachmentsXRPCServiceUrl})
    sync->Details()->SetInfo(key, server.c_str());
}

// Where a test leaves a screenshot to look at: test-artifacts/<name> in the build folder.
inline std::filesystem::path ScreenshotPath(const std::string& name) {
  const std::filesystem::path png =
      std::filesystem::path(REFLOOM_BINARY_DIR) / "test-artifacts" / name;
  std::filesystem::create_directories(png.parent_path());
  return png;
}

// The program on the process's own virtual display, in a sandbox home with a sample library
// (libraryPath): SetUp assembles the program, registers its defaults, opens the display and
// makes the application, then launches it showing the library (library, window). A fixture
// adds its own files and settings in prepare() and its dialog answerers in beforeLaunch();
// one that opens the library itself sets launchOnSetUp to false.
class OnScreenTest : public ::testing::Test {
 protected:
  explicit OnScreenTest(std::string libraryName, bool launch = true)
      : m_libraryName(std::move(libraryName)), launchOnSetUp(launch) {}

  void SetUp() override {
    std::string why;
    if (!pf::qt::VirtualDisplay::ensure(&why)) GTEST_SKIP() << why;
    rt.setFaultHandler([](const std::string& m) { ADD_FAILURE() << "platform fault: " << m; });
    ASSERT_TRUE(LoadRealEngine());
    libraryPath = home.path() / m_libraryName;
    std::string error;
    ASSERT_GT(Refloom::MakeSampleLibrary(libraryPath, error), 1) << error;
    Refloom::AssembleApplication();
    ASSERT_TRUE(Refloom::RegisterApplicationDefaults());
    prepare();
    if (HasFatalFailure()) return;
    display = pf::qt::Display::open(rt, &why);
    ASSERT_TRUE(display) << why;
    setup = Refloom::MakeApplication();
    ASSERT_TRUE(setup.application && setup.mainMenu);
    beforeLaunch();
    if (HasFatalFailure() || !launchOnSetUp) return;
    library = LaunchShowingLibrary(*display, *setup.application, libraryPath);
    ASSERT_TRUE(library);
    window = library->windowForSheet();
  }

  void TearDown() override {
    // The test's timers go first: they may use what the test body held.
    for (const pf::Ref<pf::Timer>& timer : m_timers)
      timer->invalidate();
    // A question that comes up only now (a run that began late asks whether to finish it)
    // is answered, so that quitting never waits on it.
    quitDroppingUnsavedWork();
    if (display) display->processEvents();
    setup = {};
    display.reset();
  }

  // Fixture files and settings, once the program's defaults are registered.
  virtual void prepare() {}
  // Timers that answer dialogs, once the application exists and before it launches.
  virtual void beforeLaunch() {}

  // A screenshot of a window as it stands drawn now, left in test-artifacts under the name.
  void shot(pf::Window& w, const std::string& name) {
    display->redraw(w);
    EXPECT_TRUE(display->writeScreenshot(w, ScreenshotPath(name).string())) << name;
  }
  void shot(const std::string& name) { shot(*window, name); }

  // Quits as a person who gives up would: a question a failed step left is answered, unsaved
  // edits are dropped and a sync still running is closed, so that quitting never waits on a
  // question for ever.
  void quitDroppingUnsavedWork() {
    pf::Ref<pf::Timer> quitting = pf::Timer::make(0.05, true, [this](pf::Timer&) {
      if (display && display->dialogText())
        (void)(display->clickDialogButton("No") || display->clickDialogButton("Don't Save") ||
               display->clickDialogButton("Close Now") || display->clickDialogButton("OK"));
    });
    rt.mainRunLoop().addTimer(quitting, {pf::RunLoop::Common});
    if (setup.application && !setup.application->isTerminated()) setup.application->terminate();
    quitting->invalidate();
  }

  LibraryRecordList& list() { return *library->libraryRecordList(); }
  GroupsPaneController& pane() { return *library->groupsViewController(); }
  // The groups pane's row whose name starts with the label; -1 when none does.
  long groupRow(const std::wstring& label) {
    for (long row = 0; row < pane().rowCount(); ++row)
      if (pane().rowText(row).rfind(label, 0) == 0) return row;
    return -1;
  }
  // The count the pane draws beside a group, as drawn ("" for none, "?" for no such row).
  std::string shownCount(const std::wstring& label) {
    GroupsView& outline = *pane().outline();
    const long row = groupRow(label);
    auto* cell = row < 0 ? nullptr
                         : dynamic_cast<GroupsTableCellView*>(
                               outline.viewAtColumn_row_makeIfNecessary(0, row, false));
    return cell && cell->countTextField() ? cell->countTextField()->stringValue().displayUtf8()
                                          : std::string("?");
  }

  // Runs fn every `seconds` while the test waits, also inside modal runs, until TearDown.
  void every(double seconds, std::function<void()> fn) {
    pf::Ref<pf::Timer> timer =
        pf::Timer::make(seconds, true, [fn = std::move(fn)](pf::Timer&) { fn(); });
    rt.mainRunLoop().addTimer(timer, {pf::RunLoop::Common});
    m_timers.push_back(timer);
  }

  std::string m_libraryName;
  bool launchOnSetUp;
  ScopedHome home;
  // The server is named for this test only: programs other tests start run headless.
  pf::test::ScopedEnv displayName{"DISPLAY", nullptr};
  pf::Runtime rt;
  std::filesystem::path libraryPath;
  std::unique_ptr<pf::qt::Display> display;
  Refloom::ApplicationSetup setup;
  LibraryDocument* library = nullptr;
  pf::Window* window = nullptr;

 private:
  std::vector<pf::Ref<pf::Timer>> m_timers;
};

}  // namespace apptest
