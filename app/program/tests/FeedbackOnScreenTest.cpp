// What the program says when it cannot do what the user asked, on a real display (the
// process's own Xvfb with a window manager): Sync Now without an account asks the user to
// sign in and says why; Find Full Text without a network says that, not a web address;
// Help without a program to show web pages, from the menu, F1 or a dialog's Help button,
// says what could not be opened and offers the help's text. A screenshot of each is kept in
// test-artifacts.
#ifdef REFLOOM_WITH_DISPLAY

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/core/Window/HelpTextWindow.h"
#include "app/library/Window/Document/LibraryDocument.h"
#include "app/library/Window/Groups/GroupsPaneController.h"
#include "app/library/Window/Groups/GroupsView.h"
#include "app/library/Window/List/LibraryRecordList.h"
#include "app/program/tests/OnScreenSupport.h"
#include "app/references/FindFullText/CFindFullTextTasks.h"
#include "app/references/Window/Panel/OZQuickEditController.h"
#include "foundation/Common/Preferences.h"
#include "pf/test/RecordingWorkspace.h"
#include "pf/ui/Application.h"
#include "pf/ui/Button.h"
#include "pf/ui/TableView.h"
#include "pf/ui/TextView.h"

namespace {

namespace fs = std::filesystem;

// A loopback port that nothing listens on: taken from the system, then let go.
int FeedbackClosedPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return 0;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof addr;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) == 0)
    port = ntohs(addr.sin_port);
  ::close(fd);
  return port;
}

class FeedbackOnScreen : public apptest::OnScreenTest {
 protected:
  FeedbackOnScreen() : OnScreenTest("Feedback.ozk") {}

  void SetUp() override {
    std::string why;
    if (!pf::qt::VirtualDisplay::ensureWindowManager(&why)) GTEST_SKIP() << why;
    OnScreenTest::SetUp();
  }

  void prepare() override {
    // The online services are where nothing answers: this computer has no network for them.
    port = FeedbackClosedPort();
    ASSERT_GT(port, 0);
    server = "http://127.0.0.1:" + std::to_string(port);
    home.write(".local/share/Refloom/Settings.xml",
               "<?xml version=\"1.0\"?>\n<settings><web><server>" + server +
                   "</server></web></settings>\n");
  }

  // Each modal window or dialog is handed to the step waiting for it; any other is noted
  // and answered with its default button.
  void beforeLaunch() override {
    every(0.05, [this] {
      pf::Window* modal = pf::Application::shared().modalWindow();
      const std::optional<std::string> text = display->dialogText();
      if (onModal && modal && !text && display->isShown(*modal)) {
        auto step = std::move(onModal);
        onModal = nullptr;
        step(*modal);
      } else if (text && onDialog) {
        if (onDialog(*text)) onDialog = nullptr;
      } else if (text) {
        others.push_back(*text);
        (void)(display->clickDialogButton("OK") || display->clickDialogButton("Cancel"));
      }
    });
  }

  LibraryRecordList& list() { return *library->libraryRecordList(); }

  void selectFirstReference() {
    pf::TableView& table = *list().table();
    ASSERT_TRUE(display->runUntil([&] { return window->isKeyWindow(); }));
    ASSERT_TRUE(display->click(*window, apptest::CentreInWindow(table, table.rectOfRow(0))));
    ASSERT_TRUE(display->runUntil([&] {
      return window->firstResponder() == &table &&
             list().selectedRows() == std::vector<std::int64_t>{0};
    }));
  }

  void clickGroup(const std::wstring& label) {
    GroupsPaneController* pane = library->groupsViewController();
    GroupsView* outline = nullptr;
    window->contentView()->visit([&](pf::View& v) {
      if (!outline) outline = dynamic_cast<GroupsView*>(&v);
    });
    ASSERT_TRUE(pane && outline);
    for (long row = 0; row < long(pane->rowCount()); ++row)
      if (pane->rowText(row).rfind(label, 0) == 0) {
        ASSERT_TRUE(
            display->click(*window, apptest::CentreInWindow(*outline, outline->rectOfRow(row))));
        return;
      }
    FAIL() << "no group row starts with the label";
  }

  int port = 0;
  std::string server;
  std::function<void(pf::Window&)> onModal;
  // Answers a dialog; true once it has taken the one it waits for.
  std::function<bool(const std::string&)> onDialog;
  std::vector<std::string> others;
};

TEST_F(FeedbackOnScreen, SyncNowWithoutAnAccountSaysItNeedsOneAndAsksToSignIn) {
  clickGroup(L"Sync Status");
  ASSERT_TRUE(display->runUntil([&] { return list().shownView() == 4; }));
  pf::View* syncNow = nullptr;
  window->contentView()->visit([&](pf::View& v) {
    if (v.identifier() == "SyncNow") syncNow = &v;
  });
  ASSERT_TRUE(syncNow);
  std::string said;
  onModal = [&](pf::Window& signIn) {
    EXPECT_EQ(display->shownTitle(signIn), "Refloom Sync");
    signIn.contentView()->visit([&](pf::View& v) {
      if (auto* text = dynamic_cast<pf::TextView*>(&v); text && v.identifier() == "message")
        said = text->string().displayUtf8();
    });
    shot(signIn, "feedback-sync-now-sign-in.png");
    for (pf::Button* button : signIn.buttons())
      if (button->title().displayUtf8() == "Cancel") button->performClick(nullptr);
  };
  ASSERT_TRUE(display->click(*window, apptest::CentreInWindow(*syncNow, syncNow->bounds())));
  ASSERT_TRUE(display->runUntil([&] { return !onModal; }, 20)) << "no sign-in was asked for";
  EXPECT_NE(said.find("Sync needs your online account"), std::string::npos) << said;
  // Cancelled: nothing is stored, nothing else is asked.
  ASSERT_TRUE(display->runUntil([&] { return !pf::Application::shared().modalWindow(); }));
  EXPECT_TRUE(
      std::wstring(static_cast<const wchar_t*>(Common::Preferences::strSyncUserName)).empty());
  EXPECT_TRUE(others.empty()) << others.front();
}

TEST_F(FeedbackOnScreen, FindFullTextWithoutANetworkSaysSoAndNamesNoAddress) {
  selectFirstReference();
  std::string alert;
  onDialog = [&](const std::string& text) {
    if (text.find("Find Full Text") == std::string::npos ||
        text.find("network") == std::string::npos) {
      // The questions before a search start (how many, where) are answered as offered.
      (void)(display->clickDialogButton("OK") || display->clickDialogButton("Continue") ||
             display->clickDialogButton("Find"));
      return false;
    }
    alert = text;
    EXPECT_TRUE(display->writeDialogScreenshot(
        apptest::ScreenshotPath("feedback-find-full-text-offline.png").string()));
    (void)display->clickDialogButton("OK");
    return true;
  };
  ASSERT_TRUE(display->clickToolbarItem(*window, "Find Full Text"));
  ASSERT_TRUE(display->runUntil([&] { return !onDialog; }, 60))
      << "nothing said; other dialogs: " << ::testing::PrintToString(others);
  EXPECT_NE(alert.find("could not reach the network"), std::string::npos) << alert;
  // The service's address is not what went wrong: the alert does not send the user there.
  EXPECT_EQ(alert.find("links service at"), std::string::npos) << alert;
  EXPECT_EQ(alert.find(server), std::string::npos) << alert;
  // The search ends, the reference not found.
  ASSERT_TRUE(display->runUntil(
      [&] {
        GroupsPaneController* pane = library->groupsViewController();
        for (long row = 0; pane && row < long(pane->rowCount()); ++row)
          if (pane->rowText(row).rfind(L"Not Found", 0) == 0)
            return CFindFullTextTasks::ActiveTaskCount() == 0;
        return false;
      },
      60));
}

TEST_F(FeedbackOnScreen, HelpWithoutABrowserSaysWhatItCouldNotOpenAndOffersTheHelpText) {
  pf::test::RecordingWorkspace desktop(rt);
  desktop.setResult(pf::Workspace::OpenResult::NoHandler);
  std::string alert;
  onDialog = [&](const std::string& text) {
    alert = text;
    EXPECT_TRUE(display->writeDialogScreenshot(
        apptest::ScreenshotPath("feedback-help-not-opened.png").string()));
    (void)display->clickDialogButton(HelpTextWindow::kShowTextButton);
    return true;
  };
  ASSERT_TRUE(display->clickMenuItem(*window, {"Help", "Refloom Help"}));
  ASSERT_TRUE(display->runUntil([&] { return !onDialog; }, 20)) << "nothing was said";
  EXPECT_NE(alert.find("could not open its help"), std::string::npos) << alert;
  EXPECT_NE(alert.find("index.html"), std::string::npos) << "names the page: " << alert;

  // The help's own text, in a window of the program.
  ASSERT_TRUE(display->runUntil(
      [&] { return HelpTextWindow::shown() && display->isShown(*HelpTextWindow::shown()); }));
  pf::Window& help = *HelpTextWindow::shown();
  std::string text;
  help.contentView()->visit([&](pf::View& v) {
    if (auto* view = dynamic_cast<pf::TextView*>(&v)) text = view->string().displayUtf8();
  });
  EXPECT_NE(text.find("The library window"), std::string::npos) << text;
  EXPECT_EQ(text.find('<'), std::string::npos) << "no markup: " << text;
  EXPECT_TRUE(display->menuBarTitles(help).empty());
  shot(help, "feedback-help-text.png");
}

TEST_F(FeedbackOnScreen, F1AndTheHelpButtonOfADialogDoWhatTheHelpMenuDoes) {
  constexpr char16_t kF1Key = 0xF704;
  pf::test::RecordingWorkspace desktop(rt);
  ASSERT_TRUE(display->runUntil([&] { return window->isKeyWindow(); }));
  // With a program to show web pages, F1 opens the library window's page at its place.
  ASSERT_TRUE(display->pressKey(*window, kF1Key, 0));
  ASSERT_TRUE(display->runUntil([&] { return !desktop.openedURLs.empty(); }))
      << ::testing::PrintToString(desktop.refused) << " files " << desktop.openedFiles.size()
      << " others " << ::testing::PrintToString(others);
  EXPECT_NE(desktop.openedURLs.back().find("#library_window"), std::string::npos)
      << desktop.openedURLs.back();

  // Without one, F1 and a dialog's Help button each say what could not be opened and offer
  // the help's text, as the Help menu does.
  desktop.setResult(pf::Workspace::OpenResult::NoHandler);
  struct Way {
    const char* name;
    std::function<void()> give;
  };
  const Way ways[] = {
      {"f1", [&] { ASSERT_TRUE(display->pressKey(*window, kF1Key, 0)); }},
      {"dialog-help-button",
       [&] {
         // The dialog's Help button clicked, then the dialog cancelled.
         onModal = [&](pf::Window& dialog) {
           pf::Button* help = nullptr;
           for (pf::Button* button : dialog.buttons())
             if (button->title().displayUtf8() == "Help") help = button;
           ASSERT_TRUE(help);
           EXPECT_TRUE(display->click(dialog, apptest::CentreInWindow(*help, help->bounds())));
           for (pf::Button* button : dialog.buttons())
             if (button->title().displayUtf8() == "Cancel") button->performClick(nullptr);
         };
         selectFirstReference();
         ASSERT_TRUE(display->clickMenuItem(*window, {"References", "Change/Move/Copy Fields..."}));
       }},
  };
  for (const Way& way : ways) {
    std::string alert;
    onDialog = [&](const std::string& text) {
      alert = text;
      EXPECT_TRUE(display->writeDialogScreenshot(
          apptest::ScreenshotPath(std::string("feedback-help-") + way.name + ".png").string()));
      (void)display->clickDialogButton("Close");
      return true;
    };
    ASSERT_NO_FATAL_FAILURE(way.give());
    ASSERT_TRUE(display->runUntil([&] { return !onDialog && !onModal; }, 20))
        << way.name << ": nothing was said";
    EXPECT_NE(alert.find("could not open its help"), std::string::npos) << way.name << alert;
    EXPECT_NE(alert.find(".html"), std::string::npos) << way.name << " names the page: " << alert;
    ASSERT_TRUE(display->runUntil([&] { return !pf::Application::shared().modalWindow(); }));
  }
  EXPECT_TRUE(others.empty()) << ::testing::PrintToString(others);
}

}  // namespace

#endif  // REFLOOM_WITH_DISPLAY
