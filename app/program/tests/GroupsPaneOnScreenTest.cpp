// The groups pane on a real display (the process's own Xvfb): the program's own group
// controller fills it from the library, an import's group appears in it, and a click on a
// row shows that group's references in the list.
#ifdef REFLOOM_WITH_DISPLAY

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/Application/ApplicationDefaults.h"
#include "app/core/Window/OZApplication.h"
#include "app/core/Window/OZApplicationDelegate.h"
#include "app/library/Window/GroupsPaneController.h"
#include "app/library/Window/GroupsView.h"
#include "app/library/Window/LibraryDocument.h"
#include "app/library/Window/LibraryRecordList.h"
#include "app/program/ApplicationAssembly.h"
#include "app/program/SampleLibrary.h"
#include "app/program/tests/OnScreenSupport.h"
#include "app/program/tests/ProgramTestSupport.h"
#include "pf/Runtime.h"
#include "pf/Timer.h"
#include "pf/qt/Display.h"
#include "pf/qt/VirtualDisplay.h"
#include "pf/test/ScopedEnv.h"
#include "pf/ui/Window.h"

namespace {

namespace fs = std::filesystem;

// The groups outline of the window.
GroupsView* GroupsOutline(pf::Window& window) {
  GroupsView* found = nullptr;
  if (window.contentView())
    window.contentView()->visit([&](pf::View& v) {
      if (!found) found = dynamic_cast<GroupsView*>(&v);
    });
  return found;
}

class GroupsPaneOnScreen : public apptest::OnScreenTest {
 protected:
  GroupsPaneOnScreen() : OnScreenTest("Groups On Screen.ozk") {}

  void prepare() override {
    risPath = home.path() / "lagoons.ris";
    std::ofstream(risPath) << "TY  - JOUR\nAU  - Okonkwo, Ada\nTI  - Lagoon margins\nT2  - "
                              "Invented Coastal Letters\nPY  - 2021\nER  - \n";
  }

  void beforeLaunch() override {
    every(0.05, [this] {
      const std::optional<std::string> text = display->dialogText();
      if (text && *text == "Import" && !importFile.empty()) {
        if (display->chooseFileInDialog(importFile.string())) importFile.clear();
      } else if (text) {
        (void)(display->clickDialogButton("OK") || display->clickDialogButton("Cancel"));
      }
    });
  }

  // The pane's row whose text starts with the label, -1 when none does.
  long rowLabelled(const std::wstring& label) const {
    GroupsPaneController* pane = library->groupsPane();
    for (long row = 0; pane && row < pane->rowCount(); ++row)
      if (pane->rowText(row).rfind(label, 0) == 0) return row;
    return -1;
  }

  fs::path risPath;
  fs::path importFile;
};

TEST_F(GroupsPaneOnScreen, ThePaneShowsTheLibrarysGroupsAndAClickShowsOne) {
  GroupsPaneController* pane = library->groupsPane();
  ASSERT_TRUE(pane);
  GroupsView* outline = GroupsOutline(*window);
  ASSERT_TRUE(outline);
  const std::int64_t records = library->getUserDatabase()->GetRecordCount();
  // All References with the library's count, the Trash, and the outline holds every row.
  const long all = rowLabelled(L"All References");
  ASSERT_GE(all, 0) << pane->dumpRows();
  EXPECT_EQ(pane->rowText(all), L"All References (" + std::to_wstring(records) + L")");
  const long trash = rowLabelled(L"Trash");
  ASSERT_GT(trash, all) << pane->dumpRows();
  EXPECT_EQ(pane->rowText(trash), L"Trash (0)");
  EXPECT_EQ(outline->numberOfRows(), pane->rowCount());
  EXPECT_GE(rowLabelled(L"Unfiled"), 0);
  EXPECT_GE(rowLabelled(L"My Groups"), 0);
  // The shown group's row is selected, and the outline is drawn where the model has it.
  EXPECT_EQ(outline->selectedRow(), all);
  EXPECT_TRUE(
      display->shownColorAt(*window, apptest::CentreInWindow(*outline, outline->rectOfRow(all))));

  // A click on the Trash row shows the (empty) Trash; a click on All References shows the
  // library again.
  LibraryRecordList& list = *library->libraryRecordList();
  ASSERT_TRUE(
      display->click(*window, apptest::CentreInWindow(*outline, outline->rectOfRow(trash))));
  ASSERT_TRUE(display->runUntil([&] { return list.numberOfRows() == 0; })) << list.numberOfRows();
  EXPECT_EQ(list.tabInfo().strID, "1");
  ASSERT_TRUE(display->click(*window, apptest::CentreInWindow(*outline, outline->rectOfRow(all))));
  ASSERT_TRUE(display->runUntil([&] { return list.numberOfRows() == records; }));

  // File > Import: the imported reference's group appears in the pane and is shown.
  importFile = risPath;
  ASSERT_TRUE(display->clickMenuItem(*window, {"File", "Import..."}));
  ASSERT_TRUE(display->runUntil(
      [&] { return library->getUserDatabase()->GetRecordCount() == records + 1; }, 30));
  ASSERT_TRUE(display->runUntil([&] { return rowLabelled(L"Imported References") >= 0; }))
      << pane->dumpRows();
  EXPECT_EQ(pane->rowText(rowLabelled(L"Imported References")), L"Imported References (1)");
  EXPECT_TRUE(display->runUntil([&] { return list.numberOfRows() == 1; }));
  EXPECT_EQ(outline->selectedRow(), rowLabelled(L"Imported References"));
  EXPECT_EQ(pane->rowText(rowLabelled(L"All References")),
            L"All References (" + std::to_wstring(records + 1) + L")");
}

}  // namespace

#endif  // REFLOOM_WITH_DISPLAY
