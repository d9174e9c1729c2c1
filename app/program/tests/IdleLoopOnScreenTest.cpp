// The program's own loop on a real display (the process's own Xvfb): after an import through
// the File menu, a quick search and an edit in the reference panel, the process sleeps while
// nothing happens, and what changed is on the screen without anything else waking it. The
// steps run inside Application::run, as the program runs them, from one-shot timers.
#ifdef REFLOOM_WITH_DISPLAY

#include <gtest/gtest.h>

#include <time.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "HVServices/FieldIds.h"
#include "HVServices/IDatabase.h"
#include "app/core/Application/ApplicationDefaults.h"
#include "app/core/Window/OZApplication.h"
#include "app/library/Window/Document/LibraryDocument.h"
#include "app/library/Window/Layout/ListDetailLayoutController.h"
#include "app/library/Window/List/LibraryQuickSearchField.h"
#include "app/library/Window/List/LibraryRecordList.h"
#include "app/program/ApplicationAssembly.h"
#include "app/program/SampleLibrary.h"
#include "app/program/tests/OnScreenSupport.h"
#include "app/program/tests/ProgramTestSupport.h"
#include "app/references/Window/Fields/OZRefAutoCompleteText.h"
#include "app/references/Window/Fields/OZRefItemCell.h"
#include "app/references/Window/Fields/OZRefItemTable.h"
#include "app/references/Window/Panel/AltReferenceViewController.h"
#include "app/references/Window/Panel/OZQuickEditController.h"
#include "pf/Event.h"
#include "pf/RunLoop.h"
#include "pf/Runtime.h"
#include "pf/Timer.h"
#include "pf/qt/Display.h"
#include "pf/qt/VirtualDisplay.h"
#include "pf/test/ScopedEnv.h"
#include "pf/ui/Application.h"
#include "pf/ui/SegmentedControl.h"
#include "pf/ui/TableView.h"
#include "pf/ui/View.h"
#include "pf/ui/Window.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kIdleImportedTitle = "Littoral drift on barred beaches";
// Idle time measured after each step; long enough that a loop woken a few times a second
// shows, short enough for the suite.
constexpr double kIdleSeconds = 3.0;
// Left for the step's last frames before idling is measured: windows of this length until
// one is idle, at most kIdleSettleWindows of them. On a loaded machine a step's last work
// can run late; a loop that keeps waking never settles and is measured all the same.
constexpr double kIdleSettleSeconds = 0.5;
constexpr int kIdleSettleWindows = 20;

// A step of the session: what the person does, what shows it is done.
struct IdleStep {
  std::string name;
  std::function<void()> act;
  std::function<bool()> done;
  // Measured while idle afterwards, and the screen compared with the one before.
  bool idleAfter = true;
};

struct IdleFigure {
  std::string step;
  double cpuShare;
  bool screenChanged;
};

class IdleLoopOnScreen : public apptest::OnScreenTest {
 protected:
  IdleLoopOnScreen() : OnScreenTest("Idle.ozk") {}

  void prepare() override {
    risPath = home.path() / "drift.ris";
    std::ofstream(risPath) << "TY  - JOUR\nAU  - Oyelaran, Tomasz\nTI  - " << kIdleImportedTitle
                           << "\nT2  - Coastal Letters\nPY  - 2021\nER  - \n";
  }

  void TearDown() override {
    if (poll) poll->invalidate();
    OnScreenTest::TearDown();
  }

  // Runs the steps inside the program's own loop, then ends the program.
  void runSession(std::vector<IdleStep> steps) {
    script = std::move(steps);
    next = 0;
    later(0.1, [this] { beginStep(); });
    (void)setup.application->run();
  }

  void later(double seconds, std::function<void()> fn) {
    poll = pf::Timer::make(seconds, false, [fn = std::move(fn)](pf::Timer&) { fn(); });
    rt.mainRunLoop().addTimer(poll, {pf::RunLoop::Common});
  }

  void finish() { setup.application->terminate(); }

  void beginStep() {
    if (next >= script.size()) return finish();
    IdleStep& step = script[next];
    screenBefore = display->shownPixels(*library->windowForSheet());
    step.act();
    waitFor(step, apptest::WallSeconds() + 30);
  }

  void settle(const std::string& name, int windowsLeft) {
    const double cpu0 = apptest::ProcessCpuSeconds(), wall0 = apptest::WallSeconds();
    later(kIdleSettleSeconds, [this, name, windowsLeft, cpu0, wall0] {
      const double share = (apptest::ProcessCpuSeconds() - cpu0) / (apptest::WallSeconds() - wall0);
      if (share >= apptest::kIdleCpuShare && windowsLeft > 1) return settle(name, windowsLeft - 1);
      measureIdle(name);
    });
  }

  void measureIdle(const std::string& name) {
    const double cpu0 = apptest::ProcessCpuSeconds(), wall0 = apptest::WallSeconds();
    later(kIdleSeconds, [this, cpu0, wall0, name] {
      const double share = (apptest::ProcessCpuSeconds() - cpu0) / (apptest::WallSeconds() - wall0);
      const bool changed = display->shownPixels(*library->windowForSheet()) != screenBefore;
      figures.push_back({name, share, changed});
      ++next;
      beginStep();
    });
  }

  // Checks for the step's end every 50 ms (a wait of the test, not measured).
  void waitFor(IdleStep& step, double deadline) {
    if (step.done()) {
      if (!step.idleAfter) {
        ++next;
        return later(0.05, [this] { beginStep(); });
      }
      // Nothing is asked of the program from now on: after the frames that show the step,
      // one timer ends the idle time.
      return settle(step.name, kIdleSettleWindows);
    }
    if (apptest::WallSeconds() > deadline) {
      ADD_FAILURE() << "step \"" << step.name << "\" did not finish";
      return finish();
    }
    later(0.05, [this, &step, deadline] { waitFor(step, deadline); });
  }

  fs::path risPath;
  pf::Ref<pf::Timer> poll;
  pf::Ref<pf::Timer> answerer;
  std::vector<IdleStep> script;
  std::size_t next = 0;
  std::vector<std::uint32_t> screenBefore;
  std::vector<IdleFigure> figures;
};

TEST_F(IdleLoopOnScreen, AfterAnImportASearchAndAnEditTheProgramSleepsAndShowsTheChange) {
  pf::Window& libraryWindow = *library->windowForSheet();
  LibraryRecordList& list = *library->libraryRecordList();
  pf::TableView& table = *list.table();
  const std::int64_t before = library->getUserDatabase()->GetRecordCount();
  pf::View* quickSearch = nullptr;
  libraryWindow.contentView()->visit([&](pf::View& v) {
    if (!quickSearch && v.identifier() == LibraryQuickSearchField::kIdentifier) quickSearch = &v;
  });
  ASSERT_TRUE(quickSearch);
  OZQuickEditController& panel = *list.quickEditController();
  OZRefAutoCompleteText* title = nullptr;

  std::vector<IdleStep> steps;
  steps.push_back({"import",
                   [&] {
                     // The file dialog is answered with the file's path once it is up.
                     answerer = pf::Timer::make(0.05, true, [&](pf::Timer& t) {
                       if (display->dialogText() == std::optional<std::string>("Import") &&
                           display->chooseFileInDialog(risPath.string()))
                         t.invalidate();
                     });
                     rt.mainRunLoop().addTimer(answerer, {pf::RunLoop::Common});
                     ASSERT_TRUE(display->clickMenuItem(libraryWindow, {"File", "Import..."}));
                   },
                   [&] {
                     return !answerer->isValid() &&
                            library->getUserDatabase()->GetRecordCount() == before + 1 &&
                            list.numberOfRows() == 1;
                   }});
  steps.push_back(
      {"show all",
       [&] {
         ASSERT_TRUE(display->click(libraryWindow,
                                    apptest::CentreInWindow(*quickSearch, quickSearch->bounds())));
       },
       [&] { return libraryWindow.firstResponder() == quickSearch; }, false});
  steps.push_back({"search", [&] { ASSERT_TRUE(display->type(libraryWindow, u"littoral\r")); },
                   [&] { return list.highlightSearchTerms() && list.numberOfRows() == 1; }});
  steps.push_back({"open in panel",
                   [&] {
                     ASSERT_TRUE(display->doubleClick(
                         libraryWindow, apptest::CentreInWindow(table, table.rectOfRow(0))));
                   },
                   [&] {
                     ListDetailLayoutController* detail = list.listDetailController();
                     return detail && detail->detailIsOpen() &&
                            panel.recordID() == list.recordIDAtRow(0) && panel.view()->window();
                   },
                   false});
  steps.push_back({"reference tab",
                   [&] {
                     pf::SegmentedControl& tabs = *panel.referenceSegmentedCtrl();
                     const pf::Rect tab(tabs.bounds().width() / 3, 0, tabs.bounds().width() / 3,
                                        tabs.bounds().height());
                     ASSERT_TRUE(display->click(libraryWindow, apptest::CentreInWindow(tabs, tab)));
                   },
                   [&] {
                     if (panel.tab() != 1) return false;
                     OZRefItemTable& fields = *panel.altReferenceViewController()->refsDetail();
                     const std::int64_t row = fields.RowIDforFieldID(HVServices::Fields::kTitle);
                     title = row >= 0 ? fields.cellAt(row)->editor() : nullptr;
                     return title != nullptr;
                   },
                   false});
  steps.push_back({"into the title",
                   [&] {
                     ASSERT_TRUE(display->click(libraryWindow,
                                                apptest::CentreInWindow(*title, title->bounds())));
                   },
                   [&] { return libraryWindow.firstResponder() == title; }, false});
  steps.push_back({"edit",
                   [&] {
                     constexpr char16_t kDownArrow = 0xF701;
                     ASSERT_TRUE(display->pressKey(libraryWindow, kDownArrow, 0));
                     ASSERT_TRUE(display->type(libraryWindow, u" revisited"));
                     ASSERT_TRUE(display->pressKey(libraryWindow, u's', pf::CommandKeyMask));
                   },
                   [&] {
                     return title->string().displayUtf8() ==
                                std::string(kIdleImportedTitle) + " revisited" &&
                            !panel.recordEdited();
                   }});
  runSession(std::move(steps));

  ASSERT_EQ(figures.size(), 3u);
  for (const IdleFigure& f : figures) {
    EXPECT_LT(f.cpuShare, apptest::kIdleCpuShare)
        << "after the " << f.step << ": " << f.cpuShare * 100 << "% of one processor while idle";
    EXPECT_TRUE(f.screenChanged) << "after the " << f.step << ": the screen did not change";
    std::cout << "idle after the " << f.step << ": " << f.cpuShare * 100 << "% CPU\n";
  }
}

}  // namespace

#endif
