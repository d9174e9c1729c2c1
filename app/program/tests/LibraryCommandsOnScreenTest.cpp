// The library window's commands on a real display (the process's own Xvfb): the list's
// context menu, Change and Move Fields run from the menu bar, and the progress window of
// a large import. Each leaves screenshots under test-artifacts.
#ifdef REFLOOM_WITH_DISPLAY

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "HVServices/FieldIds.h"
#include "app/core/Application/ApplicationDefaults.h"
#include "app/core/Records/OZRecord.h"
#include "app/core/Window/OZApplication.h"
#include "app/library/Window/Dialogs/OZChangeMoveFieldsController.h"
#include "app/library/Window/Document/LibraryDocument.h"
#include "app/library/Window/Document/LibraryTabsController.h"
#include "app/library/Window/List/LibraryRecordList.h"
#include "app/preferences/Window/OZProgressWindowController.h"
#include "app/program/ApplicationAssembly.h"
#include "app/program/SampleLibrary.h"
#include "app/program/tests/OnScreenSupport.h"
#include "app/program/tests/ProgramTestSupport.h"
#include "app/references/Window/Dialogs/IProgressCallbackImp.h"
#include "pf/Runtime.h"
#include "pf/Timer.h"
#include "pf/Weak.h"
#include "pf/qt/Display.h"
#include "pf/qt/VirtualDisplay.h"
#include "pf/test/ScopedEnv.h"
#include "pf/ui/Application.h"
#include "pf/ui/Button.h"
#include "pf/ui/Menu.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/PopUpButton.h"
#include "pf/ui/TableView.h"
#include "pf/ui/Window.h"

namespace {

namespace fs = std::filesystem;

// The titles from the menu bar down to the item whose action is given, or empty.
std::vector<std::string> CommandMenuPathOf(pf::Menu& menu, const std::string& action) {
  for (const auto& item : menu.items()) {
    if (item->action().text() == action) return {item->title().displayUtf8()};
    if (pf::Menu* sub = item->submenu()) {
      std::vector<std::string> below = CommandMenuPathOf(*sub, action);
      if (!below.empty()) {
        below.insert(below.begin(), item->title().displayUtf8());
        return below;
      }
    }
  }
  return {};
}

class LibraryCommandsOnScreen : public apptest::OnScreenTest {
 protected:
  LibraryCommandsOnScreen() : OnScreenTest("Commands.ozk") {}

  std::wstring titleOf(std::int64_t row) {
    LibraryRecordList& list = *library->libraryRecordList();
    OZRecord record;
    library->readRecord_record(list.recordIDAtRow(row).c_str(), &record);
    return record.GetField(HVServices::Fields::kTitle).text;
  }

  // What the screenshot of a progress window caught: whether it was taken, and the value
  // its bar showed then.
  struct ProgressSeen {
    bool shot = false;
    double value = -1;
  };
  // Takes the screenshot of the progress window in the passes of its modal session, which
  // run only while it shows and between steps of its operation: it cannot come and go
  // unseen. The bar is redrawn only a while into the run: it is made due at the next step,
  // and the screenshot taken again once it has moved.
  void shootWhenShown(pf::Weak<OZProgressWindowController> made,
                      const std::shared_ptr<ProgressSeen>& seen) {
    rt.mainRunLoop().perform(
        [this, made, seen] {
          OZProgressWindowController* progress = made.get();
          if (!progress || !display) return;  // its run is over
          pf::Window* shown = progress->window();
          if (progress->isShown() && shown) {
            display->processEvents();
            if (display->isShown(*shown) &&
                (!seen->shot || (seen->value <= 0 && progress->shownValue() > 0))) {
              seen->shot = display->writeScreenshot(
                  *shown, apptest::ScreenshotPath("import-progress.png").string());
              seen->value = progress->shownValue();
            }
            if (seen->shot && seen->value > 0) return;
            progress->setLastUpdateDate(0);
          } else if (seen->shot) {
            return;  // shown and gone
          }
          shootWhenShown(made, seen);
        },
        0, {pf::RunLoop::ModalPanel});
  }
};

TEST_F(LibraryCommandsOnScreen, ARightClickOnARowOpensTheListsMenuWhoseCommandsAct) {
  LibraryRecordList& list = *library->libraryRecordList();
  pf::TableView& table = *list.table();
  const std::string clicked = list.recordIDAtRow(1);
  ASSERT_TRUE(display->click(*window, apptest::CentreInWindow(table, table.rectOfRow(1)), true));
  ASSERT_TRUE(display->runUntil([&] { return !display->contextMenuTitles().empty(); }));
  // The clicked row is the one the commands act on.
  EXPECT_EQ(list.selectedRows(), std::vector<std::int64_t>{1});
  const std::vector<std::string> titles = display->contextMenuTitles();
  for (const char* title : {"Open in New Tab", "Edit References", "Copy", "Copy Formatted",
                            "Rating", "Open URL", "OpenURL Link", "Move References to Trash"})
    EXPECT_NE(std::find(titles.begin(), titles.end(), title), titles.end())
        << title << " in " << ::testing::PrintToString(titles);
  const std::vector<std::string> enabled = display->enabledContextMenuTitles();
  for (const char* title : {"Open in New Tab", "Edit References", "Copy"})
    EXPECT_NE(std::find(enabled.begin(), enabled.end(), title), enabled.end())
        << title << " enabled in " << ::testing::PrintToString(enabled);
  // No link resolver is set: the OpenURL link has nothing to open.
  EXPECT_EQ(std::find(enabled.begin(), enabled.end(), "OpenURL Link"), enabled.end());
  EXPECT_TRUE(display->writeContextMenuScreenshot(
      apptest::ScreenshotPath("library-context-menu.png").string()));
  EXPECT_TRUE(display->writeScreenshot(
      *window, apptest::ScreenshotPath("library-context-menu-window.png").string()));

  // Open in New Tab: a second tab, with the right-clicked reference selected.
  LibraryTabsController& tabs = *library->tabsController();
  ASSERT_TRUE(display->chooseContextMenuItem("Open in New Tab"));
  ASSERT_TRUE(display->runUntil([&] { return tabs.tabCount() == 2; }));
  EXPECT_EQ(library->libraryRecordList()->selectedRefID(), clicked);
}

TEST_F(LibraryCommandsOnScreen, ChangeAndMoveFieldsFromTheMenuChangeTheShownReferences) {
  LibraryRecordList& list = *library->libraryRecordList();
  const std::int64_t rows = list.numberOfRows();
  ASSERT_GT(rows, 1);
  list.selectRows({0, 1});
  const std::vector<std::string> path =
      CommandMenuPathOf(*setup.application->mainMenu(), "OnReferencesChangeAndMoveFields:");
  ASSERT_GE(path.size(), 2u);

  // The dialog is filled through the display: the field's pop-up, the change-case row and
  // its case, then OK; the controllers' warning and summary are answered with their OK.
  enum class Step { Waiting, Field, Case, Ok, Done } step = Step::Waiting;
  bool shot = false;
  int answered = 0;
  every(0.05, [&] {
    if (auto text = display->dialogText()) {
      if (display->clickDialogButton("OK") || display->clickDialogButton("Yes")) ++answered;
      return;
    }
    pf::Window* modal = pf::Application::shared().modalWindow();
    auto* dialog =
        modal ? dynamic_cast<OZChangeMoveFieldsController*>(modal->windowController()) : nullptr;
    if (!dialog || !display->isShown(*modal)) return;
    pf::PopUpButton& field = *dialog->change_InFieldPopup();
    pf::PopUpButton& cases = *dialog->change_CasePopup();
    switch (step) {
      case Step::Waiting:
        (void)display->click(*modal, apptest::CentreInWindow(field, field.bounds()));
        step = Step::Field;
        break;
      case Step::Field:
        if (display->chooseContextMenuItem("Title")) {
          pf::Button& row4 = *dialog->change_WhereMatrix().cellAtRow(4);
          (void)display->click(*modal, apptest::CentreInWindow(row4, row4.bounds()));
          step = Step::Case;
        }
        break;
      case Step::Case:
        if (!cases.isEnabled()) break;
        if (display->chooseContextMenuItem("UPPERCASE")) {
          step = Step::Ok;
        } else {
          (void)display->click(*modal, apptest::CentreInWindow(cases, cases.bounds()));
        }
        break;
      case Step::Ok:
        if (!dialog->okButton()->isEnabled()) break;
        if (!shot) {
          shot = display->writeScreenshot(
              *modal, apptest::ScreenshotPath("change-move-fields.png").string());
          break;
        }
        // OK ends the modal run and the controllers' alerts follow: it is pressed from the
        // run loop, not from inside the toolkit's handling of a click.
        rt.mainRunLoop().perform(
            [ok = pf::Ref<pf::Button>(dialog->okButton())] { ok->performClick(); }, 0,
            {pf::RunLoop::ModalPanel});
        step = Step::Done;
        break;
      case Step::Done:
        break;
    }
  });
  ASSERT_TRUE(display->chooseMenuItem(*window, path));
  ASSERT_TRUE(display->runUntil(
      [&] {
        return step == Step::Done && answered >= 2 && !pf::Application::shared().modalWindow();
      },
      30))
      << "step " << static_cast<int>(step) << ", answered " << answered;
  EXPECT_TRUE(shot);
  for (std::int64_t row = 0; row < rows; ++row) {
    const std::wstring title = titleOf(row);
    std::wstring upper = title;
    std::transform(upper.begin(), upper.end(), upper.begin(), ::towupper);
    EXPECT_EQ(title, upper) << row;
  }
  EXPECT_TRUE(display->writeScreenshot(
      *window, apptest::ScreenshotPath("change-move-fields-after.png").string()));
}

TEST_F(LibraryCommandsOnScreen, ALargeImportShowsTheProgressWindowWithItsBar) {
  // Enough references to be stored in several parts, each with many steps of the bar.
  constexpr int kReferences = 20000;
  const fs::path ris = home.path() / "many.ris";
  {
    std::ofstream out(ris);
    for (int i = 0; i < kReferences; ++i)
      out << "TY  - JOUR\nAU  - Okonkwo, Ada\nTI  - Lagoon margin study " << i
          << "\nT2  - Invented Coastal Letters\nPY  - 2021\nER  - \n";
  }
  // The window shows once the import looks to take over two seconds: each window is made as
  // if its import had begun that long ago, so that it shows at its first step however fast
  // the machine.
  const auto seen = std::make_shared<ProgressSeen>();
  const Refloom::IProgressCallbackImp::WindowFactory real =
      Refloom::IProgressCallbackImp::SetWindowFactory([this, seen] {
        auto made = pf::make<OZProgressWindowController>();
        made->setStartDate(made->startDate() - OZProgressWindowController::kShowDelay - 1);
        shootWhenShown(pf::Weak<OZProgressWindowController>(made.get()), seen);
        return made;
      });
  struct Restored {
    const Refloom::IProgressCallbackImp::WindowFactory& real;
    ~Restored() { Refloom::IProgressCallbackImp::SetWindowFactory(real); }
  } restored{real};

  const std::int64_t before = library->getUserDatabase()->GetRecordCount();
  bool chose = false;
  every(0.05, [&] {
    pf::Window* modal = pf::Application::shared().modalWindow();
    if (modal && dynamic_cast<OZProgressWindowController*>(modal->windowController())) return;
    const std::optional<std::string> text = display->dialogText();
    if (text && *text == "Import" && !chose) {
      chose = display->chooseFileInDialog(ris.string());
    } else if (text) {
      (void)(display->clickDialogButton("OK") || display->clickDialogButton("Cancel"));
    }
  });
  ASSERT_TRUE(display->clickMenuItem(*window, {"File", "Import..."}));
  // Bounded well inside the test's own time limit, so that a stalled import says so.
  ASSERT_TRUE(display->runUntil(
      [&] { return library->getUserDatabase()->GetRecordCount() == before + kReferences; }, 120))
      << library->getUserDatabase()->GetRecordCount() - before << " of " << kReferences
      << " imported";
  EXPECT_TRUE(chose);
  EXPECT_TRUE(seen->shot) << "the progress window never showed";
  EXPECT_GT(seen->value, 0) << "its bar never moved";
}

}  // namespace

#endif  // REFLOOM_WITH_DISPLAY
