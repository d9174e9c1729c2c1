// The groups pane on a real display (the process's own Xvfb): the program's own group
// controller fills it from the library, an import's group appears in it, and a click on a
// row shows that group's references in the list; a person's session with groups (made from
// the menu, renamed in place, filled by a drag, a smart group from its editor, deleted
// with its confirmation), each step read back from the engine; a long name cut, and a set's
// new name kept in the library and shown again when it is opened again.
#ifdef REFLOOM_WITH_DISPLAY

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "HVServices/IGroup.h"
#include "HVServices/IGroupSetCallback.h"
#include "HVServices/IGroups.h"
#include "HVServices/IString.h"
#include "HVServices/IStringList.h"
#include "Ovalith/CBaseObject.h"
#include "Ovalith/CBasePtr.h"
#include "app/core/Application/ApplicationDefaults.h"
#include "app/core/Window/FontBroadcastingTV.h"
#include "app/core/Window/OZApplication.h"
#include "app/core/Window/OZApplicationDelegate.h"
#include "app/groups/CGroupController.h"
#include "app/groups/CGroupSetController.h"
#include "app/groups/CSetStorageHelper.h"
#include "app/library/Window/Document/LibraryDocument.h"
#include "app/library/Window/Groups/GroupsPaneController.h"
#include "app/library/Window/Groups/GroupsView.h"
#include "app/library/Window/Groups/SmartGroupsEditorController.h"
#include "app/library/Window/List/LibraryRecordList.h"
#include "app/library/Window/List/SearchTableController.h"
#include "app/program/ApplicationAssembly.h"
#include "app/program/SampleLibrary.h"
#include "app/program/tests/OnScreenSupport.h"
#include "app/program/tests/ProgramTestSupport.h"
#include "pf/Event.h"
#include "pf/NotificationCenter.h"
#include "pf/Runtime.h"
#include "pf/TextConversion.h"
#include "pf/Timer.h"
#include "pf/UserDefaults.h"
#include "pf/qt/Display.h"
#include "pf/qt/VirtualDisplay.h"
#include "pf/test/ScopedEnv.h"
#include "pf/ui/Application.h"
#include "pf/ui/DocumentController.h"
#include "pf/ui/PopUpButton.h"
#include "pf/ui/TableView.h"
#include "pf/ui/Window.h"

namespace {

namespace fs = std::filesystem;

constexpr char16_t kGroupsDownArrow = 0xF701;

// The heights of the bands of pixel rows that hold ink across r (a view's rectangle), top
// to bottom, as the window shows it now: one text line is one band. Ink is what differs
// clearly from the row's own background, read at r's left edge.
std::vector<long> GroupsPaneInkBands(pf::qt::Display& display, pf::Window& window,
                                     const pf::View& view, const pf::Rect& r) {
  display.redraw(window);
  display.processEvents();
  std::vector<long> bands;
  const std::optional<pf::Rect> content = display.shownContentRect(window);
  const std::vector<std::uint32_t> pixels = display.shownPixels(window);
  if (!content) return bands;
  const long width = long(content->width()), height = long(content->height());
  if (pixels.size() != std::size_t(width * height)) return bands;
  const pf::Point a = view.convertPointTo({r.minX(), r.minY()}, nullptr);
  const pf::Point b = view.convertPointTo({r.maxX(), r.maxY()}, nullptr);
  const long left = long(std::min(a.x, b.x)) + 2, right = long(std::max(a.x, b.x)) - 2;
  // The pixels run from the top; the window's coordinates from the bottom.
  const long top = height - long(std::max(a.y, b.y)), bottom = height - long(std::min(a.y, b.y));
  auto differs = [](std::uint32_t p, std::uint32_t q) {
    long d = 0;
    for (int shift : {0, 8, 16})
      d += std::abs(long((p >> shift) & 0xFF) - long((q >> shift) & 0xFF));
    return d > 96;
  };
  long run = 0;
  for (long y = std::max(0L, top); y < std::min(height, bottom); ++y) {
    const std::uint32_t background = pixels[std::size_t(y * width + std::max(0L, left))];
    bool ink = false;
    for (long x = std::max(0L, left + 1); x < std::min(width, right) && !ink; ++x)
      ink = differs(pixels[std::size_t(y * width + x)], background);
    if (ink) {
      ++run;
    } else if (run > 0) {
      bands.push_back(run);
      run = 0;
    }
  }
  if (run > 0) bands.push_back(run);
  return bands;
}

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
      if (onModal && pf::Application::shared().modalWindow()) {
        onModal(*pf::Application::shared().modalWindow());
      } else if (text && !answer.empty()) {
        if (answered.empty()) answered = *text;
        (void)display->writeDialogScreenshot(
            apptest::ScreenshotPath("groups-delete-confirmation.png").string());
        if (display->clickDialogButton(answer)) answer.clear();
      } else if (text && *text == "Import" && !importFile.empty()) {
        if (display->chooseFileInDialog(importFile.string())) importFile.clear();
      } else if (text) {
        (void)(display->clickDialogButton("OK") || display->clickDialogButton("Cancel"));
      }
    });
  }

  // The pane's row whose text starts with the label, -1 when none does.
  long rowLabelled(const std::wstring& label) const {
    GroupsPaneController* pane = library->groupsViewController();
    for (long row = 0; pane && row < pane->rowCount(); ++row)
      if (pane->rowText(row).rfind(label, 0) == 0) return row;
    return -1;
  }

  // The groups of a type with that name in the library, with their reference counts.
  std::vector<std::int64_t> groupsNamed(const std::string& name, std::int32_t type) const {
    std::vector<std::int64_t> counts;
    Ovalith::CBasePtr<HVServices::IDatabase> db = library->getUserDatabase();
    Ovalith::CBasePtr<HVServices::IGroups> groups;
    Ovalith::CBasePtr<HVServices::IStringList> ids;
    if (!db || db->GetGroups(groups.Out()) != 0 ||
        groups->GetGroupIdsByName(name.c_str(), type, ids.Out()) != 0 || !ids)
      return counts;
    for (std::uint32_t i = 0; i < ids->size(); ++i) {
      Ovalith::CBasePtr<HVServices::IGroup> group;
      if (groups->GetGroup(ids->item(std::int32_t(i)), group.Out()) == 0 && group)
        counts.push_back(group->GetCount());
    }
    return counts;
  }
  // The stored search of the smart group of that name, empty when none.
  std::string smartSearch(const std::string& name) const {
    Ovalith::CBasePtr<HVServices::IGroups> groups;
    Ovalith::CBasePtr<HVServices::IStringList> ids;
    Ovalith::CBasePtr<HVServices::IGroup> group;
    Ovalith::CBasePtr<HVServices::IString> search;
    if (library->getUserDatabase()->GetGroups(groups.Out()) != 0 ||
        groups->GetGroupIdsByName(name.c_str(), 4, ids.Out()) != 0 || !ids || ids->size() != 1 ||
        groups->GetGroup(ids->item(0), group.Out()) != 0 ||
        group->GetProperty("SEARCH", search.Out()) != 0 || !search)
      return std::string();
    return search->c_str();
  }
  pf::Point rowCentre(GroupsView& outline, long row) const {
    return apptest::CentreInWindow(outline, outline.rectOfRow(row));
  }

  fs::path risPath;
  fs::path importFile;
  // Answers a modal window while it is up; the button that answers the next alert.
  std::function<void(pf::Window&)> onModal;
  std::string answer;
  std::string answered;
};

TEST_F(GroupsPaneOnScreen, ThePaneShowsTheLibrarysGroupsAndAClickShowsOne) {
  GroupsPaneController* pane = library->groupsViewController();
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

  // A change of the font preferences reaches the pane as well as the list.
  (void)pf::UserDefaults::standard().setInteger("prefLibraryDisplayFontSize.v20", 24);
  pf::NotificationCenter::defaultCenter().post(FontBroadcastingTV::kPrefsChange,
                                               pf::Value(std::int64_t{0x4}));
  EXPECT_EQ(list.libraryFont()->pointSize(), 24);
  ASSERT_TRUE(pane->countFont());
  EXPECT_EQ(pane->countFont()->pointSize(), 22);
}

TEST_F(GroupsPaneOnScreen, APersonMakesRenamesAndFillsAGroupAndMakesASmartGroup) {
  constexpr std::int32_t kCustomGroup = 3, kSmartGroup = 4;
  GroupsPaneController* pane = library->groupsViewController();
  GroupsView* outline = GroupsOutline(*window);
  ASSERT_TRUE(pane && outline);
  LibraryRecordList& list = *library->libraryRecordList();
  pf::TableView& table = *list.table();
  const std::int64_t records = library->getUserDatabase()->GetRecordCount();
  ASSERT_GE(records, 3);

  // Groups > Create Group: a new group in My Groups, its name open for typing in its row.
  ASSERT_TRUE(display->clickMenuItem(*window, {"Groups", "Create Group"}));
  ASSERT_TRUE(display->runUntil([&] { return outline->currentEditor() != nullptr; }))
      << pane->dumpRows();
  EXPECT_EQ(groupsNamed("New Group", kCustomGroup).size(), 1u);
  EXPECT_EQ(window->firstResponder(), outline->currentEditor());
  shot("groups-1-created.png");
  // The name typed over the selected one; Return commits it in the engine.
  ASSERT_TRUE(display->type(*window, u"Lagoon Studies"));
  ASSERT_TRUE(display->pressKey(*window, u'\r', 0));
  ASSERT_TRUE(display->runUntil([&] {
    return groupsNamed("Lagoon Studies", kCustomGroup).size() == 1;
  })) << pane->dumpRows();
  EXPECT_TRUE(groupsNamed("New Group", kCustomGroup).empty());
  EXPECT_EQ(outline->currentEditor(), nullptr);
  EXPECT_EQ(pane->editedRow(), -1);
  const long lagoon = rowLabelled(L"Lagoon Studies");
  ASSERT_GE(lagoon, 0) << pane->dumpRows();
  EXPECT_EQ(pane->rowText(lagoon), L"Lagoon Studies (0)");
  shot("groups-2-renamed.png");

  // Three references chosen in the list (a click, Shift and the down arrow twice) and
  // dragged onto the group.
  ASSERT_TRUE(display->click(*window, rowCentre(*outline, rowLabelled(L"All References"))));
  ASSERT_TRUE(display->runUntil([&] { return list.numberOfRows() == records; }));
  // Presses land on the titles: the first columns are marks a click changes.
  long titleColumn = -1;
  for (long c = 0; c < table.numberOfColumns(); ++c)
    if (table.tableColumns()[std::size_t(c)]->title() == pf::String(u"Title")) titleColumn = c;
  ASSERT_GE(titleColumn, 0);
  auto cellOf = [&](long row) {
    return apptest::NearStartInWindow(table, table.frameOfCellAtColumn_row(titleColumn, row));
  };
  ASSERT_TRUE(display->click(*window, cellOf(0)));
  for (int i = 0; i < 2; ++i)
    ASSERT_TRUE(display->pressKey(*window, kGroupsDownArrow, pf::ShiftKeyMask));
  ASSERT_TRUE(display->runUntil([&] { return list.selectedRows().size() == 3; }));
  // A person's drag: pressed on the selection's first title, moved past the drag distance
  // (the list starts the toolkit's drag of the three rows), moved over the group's row and
  // released there.
  ASSERT_TRUE(display->dragBetween(*window, cellOf(0), *window,
                                   rowCentre(*outline, rowLabelled(L"Lagoon Studies"))));
  ASSERT_TRUE(display->runUntil([&] {
    return groupsNamed("Lagoon Studies", kCustomGroup) == std::vector<std::int64_t>{3};
  })) << pane->dumpRows();
  EXPECT_EQ(library->getUserDatabase()->GetRecordCount(), records) << "added, not copied";
  ASSERT_TRUE(display->runUntil(
      [&] { return pane->rowText(rowLabelled(L"Lagoon Studies")) == L"Lagoon Studies (3)"; }));
  shot("groups-3-filled.png");

  // Groups > Create Smart Group...: the editor, its name typed over the default one and a
  // term in its first row; OK makes the smart group.
  enum class Step { Open, Named, Field, Termed, Done } step = Step::Open;
  bool editorShot = false;
  onModal = [&](pf::Window& modal) {
    auto* editor = dynamic_cast<SmartGroupsEditorController*>(modal.windowController());
    if (!editor || !display->isShown(modal)) return;
    switch (step) {
      case Step::Open: {
        EXPECT_EQ(editor->groupName(), L"New Smart Group");
        pf::TextField& name = *editor->groupNameTextField();
        if (!display->click(modal, apptest::CentreInWindow(name, name.bounds()))) return;
        (void)display->pressKey(modal, u'a', pf::CommandKeyMask);
        (void)display->type(modal, u"Groundwater");
        step = Step::Named;
        break;
      }
      case Step::Named: {
        // The first row searches the panel's first default field (Author): Title is chosen.
        SGTableController* grid = editor->tableController();
        if (!grid || grid->rows().empty() || !grid->rows()[0].fields) return;
        pf::PopUpButton& field = *grid->rows()[0].fields;
        if (display->click(modal, apptest::CentreInWindow(field, field.bounds())))
          step = Step::Field;
        break;
      }
      case Step::Field: {
        if (!display->chooseContextMenuItem("Title")) return;
        SGTableController* grid = editor->tableController();
        if (!grid || grid->rows().empty() || !grid->rows()[0].term) return;
        pf::TextField& term = *grid->rows()[0].term;
        if (!display->click(modal, apptest::CentreInWindow(term, term.bounds()))) return;
        (void)display->type(modal, u"groundwater");
        step = Step::Termed;
        break;
      }
      case Step::Termed:
        editorShot = display->writeScreenshot(
            modal, apptest::ScreenshotPath("groups-4-smart-editor.png").string());
        if (!editor->okButton()->isEnabled()) return;
        if (display->click(
                modal, apptest::CentreInWindow(*editor->okButton(), editor->okButton()->bounds())))
          step = Step::Done;
        break;
      case Step::Done:
        break;
    }
  };
  ASSERT_TRUE(display->clickMenuItem(*window, {"Groups", "Create Smart Group..."}));
  ASSERT_TRUE(display->runUntil(
      [&] { return step == Step::Done && !pf::Application::shared().modalWindow(); }, 30))
      << "step " << int(step);
  onModal = nullptr;
  EXPECT_TRUE(editorShot);
  // The engine holds it under the typed name.
  ASSERT_TRUE(display->runUntil([&] {
    return groupsNamed("Groundwater", kSmartGroup).size() == 1;
  })) << pane->dumpRows();
  EXPECT_TRUE(groupsNamed("New Smart Group", kSmartGroup).empty());
  // Its search (Title contains "groundwater") found the one reference on groundwater.
  EXPECT_TRUE(display->runUntil([&] {
    return groupsNamed("Groundwater", kSmartGroup) == std::vector<std::int64_t>{1};
  })) << pane->dumpRows();
  ASSERT_TRUE(display->runUntil([&] { return rowLabelled(L"Groundwater") >= 0; }))
      << pane->dumpRows();
  EXPECT_TRUE(display->runUntil([&] {
    return pane->rowText(rowLabelled(L"Groundwater")) == L"Groundwater (1)";
  })) << pane->dumpRows();
  shot("groups-5-smart.png");

  // The editor again: a name of blanks cannot be confirmed; Escape makes no group.
  bool typed = false, cancelled = false, blankConfirmable = true;
  onModal = [&](pf::Window& modal) {
    auto* editor = dynamic_cast<SmartGroupsEditorController*>(modal.windowController());
    if (!editor || !display->isShown(modal) || cancelled) return;
    if (!typed) {
      pf::TextField& name = *editor->groupNameTextField();
      if (!display->click(modal, apptest::CentreInWindow(name, name.bounds()))) return;
      (void)display->pressKey(modal, u'a', pf::CommandKeyMask);
      typed = display->type(modal, u"   ");
      return;
    }
    blankConfirmable = editor->okButton()->isEnabled();
    (void)display->pressKey(modal, u'\r', 0);
    cancelled = display->pressKey(modal, u'\x1b', 0);
  };
  ASSERT_TRUE(display->clickMenuItem(*window, {"Groups", "Create Smart Group..."}));
  ASSERT_TRUE(
      display->runUntil([&] { return cancelled && !pf::Application::shared().modalWindow(); }, 30));
  EXPECT_FALSE(blankConfirmable);
  EXPECT_TRUE(groupsNamed("   ", kSmartGroup).empty());
  EXPECT_TRUE(groupsNamed("New Smart Group", kSmartGroup).empty());
  EXPECT_EQ(groupsNamed("Groundwater", kSmartGroup).size(), 1u);

  // Edit Group on the smart group's row: the editor shows its name and its term and saves;
  // the new term is its search from then on.
  ASSERT_TRUE(display->click(*window, rowCentre(*outline, rowLabelled(L"Groundwater"))));
  ASSERT_TRUE(display->runUntil([&] { return window->firstResponder() == outline; }));
  bool retyped = false, edited = false;
  std::wstring shownName, shownTerm, okTitle;
  onModal = [&](pf::Window& modal) {
    auto* editor = dynamic_cast<SmartGroupsEditorController*>(modal.windowController());
    if (!editor || !display->isShown(modal) || edited) return;
    SGTableController* grid = editor->tableController();
    if (!grid || grid->rows().empty() || !grid->rows()[0].term) return;
    if (retyped) {
      edited = display->click(
          modal, apptest::CentreInWindow(*editor->okButton(), editor->okButton()->bounds()));
      return;
    }
    pf::TextField& term = *grid->rows()[0].term;
    shownName = editor->groupName();
    shownTerm = term.stringValue().wide().value_or(L"");
    okTitle = editor->okButton()->title().wide().value_or(L"");
    if (!display->click(modal, apptest::CentreInWindow(term, term.bounds()))) return;
    (void)display->pressKey(modal, u'a', pf::CommandKeyMask);
    retyped = display->type(modal, u"river");
  };
  ASSERT_TRUE(display->clickMenuItem(*window, {"Groups", "Edit Group..."}));
  ASSERT_TRUE(
      display->runUntil([&] { return edited && !pf::Application::shared().modalWindow(); }, 30));
  onModal = nullptr;
  EXPECT_EQ(shownName, L"Groundwater");
  EXPECT_EQ(shownTerm, L"groundwater");
  EXPECT_EQ(okTitle, L"Save");
  EXPECT_TRUE(display->runUntil([&] {
    return smartSearch("Groundwater").find("river") != std::string::npos;
  })) << smartSearch("Groundwater");
  EXPECT_TRUE(display->runUntil(
      [&] { return groupsNamed("Groundwater", kSmartGroup) == std::vector<std::int64_t>{1}; }));

  // A click on the group's row gives the pane the keyboard; Groups > Delete Group asks
  // first, and Yes deletes the group, its references staying in the library.
  ASSERT_TRUE(display->click(*window, rowCentre(*outline, rowLabelled(L"Lagoon Studies"))));
  ASSERT_TRUE(display->runUntil([&] { return list.numberOfRows() == 3; }));
  EXPECT_EQ(window->firstResponder(), outline);
  answer = "Yes";
  ASSERT_TRUE(display->clickMenuItem(*window, {"Groups", "Delete Group"}));
  ASSERT_TRUE(display->runUntil([&] {
    return groupsNamed("Lagoon Studies", kCustomGroup).empty();
  })) << pane->dumpRows();
  EXPECT_NE(answered.find("Lagoon Studies"), std::string::npos) << answered;
  ASSERT_TRUE(display->runUntil([&] { return rowLabelled(L"Lagoon Studies") < 0; }))
      << pane->dumpRows();
  EXPECT_EQ(library->getUserDatabase()->GetRecordCount(), records);
  shot("groups-6-deleted.png");
}

// Names given in place: one of 300 characters keeps its first 255, and a set's new name is
// in the library at once and stands over its groups when the library is opened again.
// A name being typed is committed before a command chosen from a menu runs, as when the
// focus leaves it: a second Create Group keeps the first group's typed name.
TEST_F(GroupsPaneOnScreen, ANameBeingTypedIsCommittedBeforeAMenuCommandRuns) {
  constexpr std::int32_t kCustomGroup = 3;
  GroupsPaneController* pane = library->groupsViewController();
  GroupsView* outline = GroupsOutline(*window);
  ASSERT_TRUE(pane && outline);
  ASSERT_TRUE(display->clickMenuItem(*window, {"Groups", "Create Group"}));
  ASSERT_TRUE(display->runUntil([&] { return outline->currentEditor() != nullptr; }))
      << pane->dumpRows();
  ASSERT_TRUE(display->type(*window, u"Mudflat Surveys"));
  ASSERT_TRUE(display->runUntil([&] { return pane->editedName() == L"Mudflat Surveys"; }));
  ASSERT_TRUE(display->clickMenuItem(*window, {"Groups", "Create Group"}));
  ASSERT_TRUE(display->runUntil([&] {
    return groupsNamed("Mudflat Surveys", kCustomGroup).size() == 1 &&
           groupsNamed("New Group", kCustomGroup).size() == 1 && outline->currentEditor();
  })) << pane->dumpRows();
  EXPECT_GE(rowLabelled(L"Mudflat Surveys"), 0) << pane->dumpRows();
  shot("groups-name-committed-by-menu.png");
}

// The engine's commands of a set it serves: a callback the engine registers for the set.
class TransferCallback : public Ovalith::CBaseObject<HVServices::IGroupSetCallback> {
 public:
  HVServices::HVResult DoCommand(std::int32_t index, const char* groupId,
                                 HVServices::IUIDatabase* ui) noexcept override {
    done.push_back(std::to_string(index) + " " + groupId + (ui ? " ui" : ""));
    return 0;
  }
  // Only Transfer to Desktop.
  bool IsCommandEnabled(std::int32_t index, const char*,
                        HVServices::IUIDatabase*) noexcept override {
    return index == 0;
  }
  std::vector<std::string> done;
};

// A set whose commands the engine supplies offers Transfer to Desktop and Transfer to Web in
// its heading's context menu, each enabled as the engine says, and the one chosen reaches
// the engine with the set.
TEST_F(GroupsPaneOnScreen, ASetServedByTheEngineOffersItsTransferCommandsInItsContextMenu) {
  GroupsPaneController* pane = library->groupsViewController();
  GroupsView* outline = GroupsOutline(*window);
  auto* groups = dynamic_cast<CGroupController*>(library->getGroupController());
  ASSERT_TRUE(pane && outline && groups);
  const long heading = rowLabelled(L"Custom Groups");
  ASSERT_GE(heading, 0) << pane->dumpRows();
  std::int64_t part = 0, subPart = 0;
  ASSERT_TRUE(pane->rowCodes(heading, part, subPart));
  std::string setId;
  ASSERT_TRUE(groups->SetOf(part) && groups->SetOf(part)->GetSetId(setId));
  Ovalith::CBasePtr<TransferCallback> callback(new TransferCallback);
  ASSERT_TRUE(CGroupController::RegisterGroupSetCallback(setId.c_str(), callback.get()));

  ASSERT_TRUE(display->click(*window, rowCentre(*outline, heading), true));
  ASSERT_TRUE(display->runUntil([&] { return !display->contextMenuTitles().empty(); }));
  const std::vector<std::string> titles = display->contextMenuTitles();
  const std::vector<std::string> enabled = display->enabledContextMenuTitles();
  auto has = [](const std::vector<std::string>& list, const char* title) {
    return std::find(list.begin(), list.end(), title) != list.end();
  };
  EXPECT_TRUE(has(titles, "Transfer to Web")) << ::testing::PrintToString(titles);
  EXPECT_FALSE(has(enabled, "Transfer to Web"));
  EXPECT_TRUE(has(enabled, "Transfer to Desktop")) << ::testing::PrintToString(enabled);
  EXPECT_TRUE(display->writeContextMenuScreenshot(
      apptest::ScreenshotPath("groups-transfer-commands.png").string()));
  ASSERT_TRUE(display->chooseContextMenuItem("Transfer to Desktop"));
  ASSERT_TRUE(display->runUntil([&] { return !callback->done.empty(); }));
  ASSERT_EQ(callback->done.size(), 1u);
  // Index 0 with the set's id (in any spelling of its UUID) and the library's interface.
  const std::string& done = callback->done.front();
  ASSERT_GT(done.size(), 5u);
  std::string shown, own;
  EXPECT_EQ(done.rfind("0 ", 0), 0u) << done;
  EXPECT_EQ(done.substr(done.size() - 3), " ui") << done;
  ASSERT_TRUE(CGroupController::_copy_normalized_id(done.substr(2, done.size() - 5), shown));
  ASSERT_TRUE(CGroupController::_copy_normalized_id(setId, own));
  EXPECT_EQ(shown, own);
  // A set the engine does not serve offers neither.
  const long all = rowLabelled(L"All References");
  ASSERT_GE(all, 0);
  ASSERT_TRUE(display->click(*window, rowCentre(*outline, all), true));
  ASSERT_TRUE(display->runUntil([&] { return !display->contextMenuTitles().empty(); }));
  EXPECT_FALSE(has(display->contextMenuTitles(), "Transfer to Desktop"));
  EXPECT_FALSE(has(display->contextMenuTitles(), "Transfer to Web"));
  // The menu goes with a harmless choice.
  ASSERT_TRUE(display->chooseContextMenuItem("Open in New Tab"));
}

TEST_F(GroupsPaneOnScreen, ALongNameIsCutAndARenamedSetKeepsItsNameAfterReopening) {
  constexpr std::int32_t kCustomGroup = 3;
  GroupsPaneController* pane = library->groupsViewController();
  GroupsView* outline = GroupsOutline(*window);
  ASSERT_TRUE(pane && outline);

  // Groups > Create Group opens the new group's name; 300 characters typed and Return.
  std::u16string typed;
  for (int i = 0; typed.size() < 300; ++i)
    typed += u"Tidal channel sediment cores " + std::u16string(1, char16_t(u'a' + i % 26));
  typed.resize(300);
  const std::wstring kept(typed.begin(), typed.begin() + 255);
  ASSERT_TRUE(display->clickMenuItem(*window, {"Groups", "Create Group"}));
  ASSERT_TRUE(display->runUntil([&] { return outline->currentEditor() != nullptr; }))
      << pane->dumpRows();
  ASSERT_TRUE(display->type(*window, typed));
  ASSERT_TRUE(display->pressKey(*window, u'\r', 0));
  const std::string keptUtf8 = pf::wideToUtf8Replacing(kept);
  // Three hundred keys laid out one by one take a while under the sanitizers.
  ASSERT_TRUE(
      display->runUntil([&] { return groupsNamed(keptUtf8, kCustomGroup).size() == 1; }, 60))
      << pane->dumpRows();
  EXPECT_TRUE(groupsNamed("New Group", kCustomGroup).empty());
  EXPECT_EQ(outline->currentEditor(), nullptr);
  EXPECT_EQ(pane->editedRow(), -1);
  ASSERT_GE(rowLabelled(kept), 0) << pane->dumpRows();
  EXPECT_EQ(pane->rowText(rowLabelled(kept)), kept + L" (0)");
  shot("groups-long-name.png");
  // The name stays on its row's one line, cut at the pane's edge: one band of ink, no
  // second line showing at the row's foot.
  const pf::Rect longRow = outline->rectOfRow(rowLabelled(kept));
  const std::vector<long> bands = GroupsPaneInkBands(*display, *window, *outline, longRow);
  ASSERT_EQ(bands.size(), 1u) << ::testing::PrintToString(bands);
  EXPECT_LT(double(bands.front()), longRow.height());

  // Rename Group Set from the heading's context menu, a new name typed and Return.
  const long heading = rowLabelled(L"Custom Groups");
  ASSERT_GE(heading, 0) << pane->dumpRows();
  ASSERT_TRUE(display->click(*window, rowCentre(*outline, heading), true));
  ASSERT_TRUE(display->runUntil([&] { return !display->contextMenuTitles().empty(); }));
  ASSERT_TRUE(display->chooseContextMenuItem("Rename Group Set"));
  ASSERT_TRUE(display->runUntil([&] { return outline->currentEditor() != nullptr; }))
      << pane->dumpRows();
  ASSERT_TRUE(display->type(*window, u"Estuary Sets"));
  ASSERT_TRUE(display->pressKey(*window, u'\r', 0));
  ASSERT_TRUE(display->runUntil([&] { return rowLabelled(L"Estuary Sets") >= 0; }))
      << pane->dumpRows();
  EXPECT_LT(rowLabelled(L"Custom Groups"), 0) << pane->dumpRows();
  EXPECT_EQ(outline->currentEditor(), nullptr);
  shot("groups-set-renamed.png");
  // The library holds the set's new name at once, not only once the window goes.
  auto* groups = dynamic_cast<CGroupController*>(library->getGroupController());
  ASSERT_TRUE(groups);
  std::string setId;
  for (const auto& node : pane->treeNodes()) {
    std::optional<OGroupCellData> cell =
        node ? pane->cellDataFromTreeNode(node.get()) : std::nullopt;
    std::int64_t part = 0, subPart = 0;
    if (cell && cell->label() == L"Estuary Sets" && cell->partCodes_subpart(part, subPart) &&
        groups->SetOf(part))
      (void)groups->SetOf(part)->GetSetId(setId);
  }
  ASSERT_FALSE(setId.empty()) << pane->dumpRows();
  Ovalith::CBasePtr<HVServices::IGroups> store;
  ASSERT_EQ(library->getUserDatabase()->GetGroups(store.Out()), 0);
  CSetStorageHelper stored;
  ASSERT_TRUE(stored.load_set(store.get(), setId));
  EXPECT_EQ(stored.Name(), L"Estuary Sets");

  // The window closed and the library opened again: the heading reads the new name.
  const fs::path path = libraryPath;
  window->performClose(nullptr);
  ASSERT_TRUE(
      display->runUntil([] { return pf::DocumentController::shared().documents().empty(); }));
  library = nullptr;
  pf::Ref<pf::Document> reopened =
      pf::DocumentController::shared().openDocumentWithContentsOfFile_display(
          pf::String::literal(path.string()), true);
  auto* again = dynamic_cast<LibraryDocument*>(reopened.get());
  ASSERT_TRUE(again && again->groupsViewController());
  library = again;
  window = again->windowForSheet();
  ASSERT_TRUE(display->runUntil([&] { return rowLabelled(L"Estuary Sets") >= 0; }))
      << again->groupsViewController()->dumpRows();
  EXPECT_LT(rowLabelled(L"Custom Groups"), 0);
  EXPECT_GE(rowLabelled(kept), 0);
  ASSERT_TRUE(display->runUntil([&] { return display->isShown(*window); }));
  shot("groups-set-renamed-reopened.png");
}

}  // namespace

#endif  // REFLOOM_WITH_DISPLAY
