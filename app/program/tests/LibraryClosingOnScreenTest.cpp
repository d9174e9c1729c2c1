// Closing a library window while Find Full Text still searches for its references, on a
// real display (the process's own Xvfb with a window manager) with the web server on
// loopback holding the search's first request: the window asks first; Cancel keeps the
// window and the search, OK cancels the search and the window closes. A screenshot of the
// question is kept in test-artifacts.
#ifdef REFLOOM_WITH_DISPLAY

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/library/Window/Document/LibraryDocument.h"
#include "app/library/Window/List/LibraryRecordList.h"
#include "app/program/tests/OnScreenSupport.h"
#include "app/references/FindFullText/CFindFullTextTasks.h"
#include "formats/webcall/testsupport/SyncTestService.h"
#include "pf/ui/Application.h"
#include "pf/ui/TableView.h"

namespace {

constexpr const char* kStillSearching = "Find Full Text is still searching";

class LibraryClosingOnScreen : public apptest::OnScreenTest {
 protected:
  LibraryClosingOnScreen() : OnScreenTest("Closing.ozk") {}

  void SetUp() override {
    std::string why;
    if (!pf::qt::VirtualDisplay::ensureWindowManager(&why)) GTEST_SKIP() << why;
    OnScreenTest::SetUp();
  }
  void TearDown() override {
    // The held request is let go before the program ends.
    if (service) service->Stop();
    OnScreenTest::TearDown();
    CFindFullTextTasks::ResetForTesting();
  }

  void prepare() override {
    service = std::make_unique<SyncTestService::Service>();
    home.write(".local/share/Refloom/Settings.xml",
               "<?xml version=\"1.0\"?>\n<settings><web><server>" + service->Origin() +
                   "</server></web></settings>\n");
  }

  // A dialog goes to the step waiting for it; any other is noted and answered as offered.
  void beforeLaunch() override {
    every(0.05, [this] {
      const std::optional<std::string> text = display->dialogText();
      if (!text) return;
      if (onDialog && onDialog(*text)) {
        onDialog = nullptr;
        return;
      }
      if (text->find(kStillSearching) != std::string::npos) return;  // the step's own
      others.push_back(*text);
      (void)(display->clickDialogButton("OK") || display->clickDialogButton("Continue") ||
             display->clickDialogButton("Find"));
    });
  }

  // The search's first request, at the web server, waits there until the test ends.
  void startFindFullText() {
    service->Script(SyncTestService::ScriptedFault(SyncTestService::ScriptedFault::Kind::hold));
    LibraryRecordList& list = *library->libraryRecordList();
    pf::TableView& table = *list.table();
    ASSERT_TRUE(display->runUntil([&] { return window->isKeyWindow(); }));
    ASSERT_TRUE(display->click(*window, apptest::CentreInWindow(table, table.rectOfRow(0))));
    ASSERT_TRUE(display->runUntil([&] { return list.selectedRows().size() == 1; }));
    ASSERT_TRUE(display->clickToolbarItem(*window, "Find Full Text"));
    ASSERT_TRUE(display->runUntil([&] { return service->Held() == 1; }, 60))
        << ::testing::PrintToString(others);
    ASSERT_TRUE(display->runUntil([&] { return CFindFullTextTasks::ActiveTaskCount() > 0; }));
  }

  // The window closed as a person closes it (File > Close, Control-W here); the question's
  // text, answered with the button.
  std::string closeAnswering(const std::string& button, const std::string& screenshot = {}) {
    std::string asked;
    onDialog = [&](const std::string& text) {
      if (text.find(kStillSearching) == std::string::npos) return false;
      asked = text;
      if (!screenshot.empty()) {
        EXPECT_TRUE(display->writeDialogScreenshot(apptest::ScreenshotPath(screenshot).string()));
      }
      EXPECT_TRUE(display->clickDialogButton(button));
      return true;
    };
    EXPECT_TRUE(display->pressKey(*window, u'w', pf::CommandKeyMask));
    EXPECT_TRUE(display->runUntil([&] { return !onDialog; }, 30))
        << "no question; others: " << ::testing::PrintToString(others);
    onDialog = nullptr;
    return asked;
  }

  std::unique_ptr<SyncTestService::Service> service;
  std::function<bool(const std::string&)> onDialog;
  std::vector<std::string> others;
};

TEST_F(LibraryClosingOnScreen, ClosingDuringFindFullTextAsksAndCancelKeepsTheSearch) {
  ASSERT_NO_FATAL_FAILURE(startFindFullText());

  // Cancel: the window stays, and so does the search.
  const std::string asked = closeAnswering("Cancel", "closing-find-full-text-question.png");
  EXPECT_NE(asked.find("Closing the library cancels the search."), std::string::npos) << asked;
  display->processEvents();
  EXPECT_TRUE(display->isShown(*window));
  ASSERT_EQ(apptest::FirstOpenLibrary(), library);
  EXPECT_TRUE(library->getDatabase());
  EXPECT_EQ(service->Held(), 1u);
  EXPECT_GT(CFindFullTextTasks::ActiveTaskCount(), 0u);

  // OK: the search for the library ends and the window closes.
  EXPECT_NE(closeAnswering("OK").find(kStillSearching), std::string::npos);
  EXPECT_TRUE(display->runUntil([&] { return !apptest::FirstOpenLibrary(); }));
  // The web server answering again, the search's first step ends with nothing of the
  // closed library left to search.
  service->Release();
  EXPECT_TRUE(display->runUntil([] { return CFindFullTextTasks::ActiveTaskCount() == 0; }, 30));
}

}  // namespace

#endif  // REFLOOM_WITH_DISPLAY
