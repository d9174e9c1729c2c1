// The reference list's commands on a real display (the process's own Xvfb), given as a
// person gives them: references sent to the Trash with the keys, the toolbar and the menu
// and restored from it, the panel of a second tab, a double-click on a row, the groups
// pane's context menu. Each step checks the window model and leaves a screenshot in
// test-artifacts.
#ifdef REFLOOM_WITH_DISPLAY

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "HVServices/FieldIds.h"
#include "HVServices/IDatabase.h"
#include "app/core/Records/OZRecord.h"
#include "app/library/Window/Document/LibraryDocument.h"
#include "app/library/Window/Document/LibraryTabsController.h"
#include "app/library/Window/Document/OZLibraryWindowController.h"
#include "app/library/Window/Groups/GroupsPaneController.h"
#include "app/library/Window/Groups/GroupsTableCellView.h"
#include "app/library/Window/Groups/GroupsView.h"
#include "app/library/Window/Layout/LibraryWindowLayout.h"
#include "app/library/Window/List/LibraryListToolbarController.h"
#include "app/library/Window/List/LibraryRecordList.h"
#include "app/library/Window/List/OZLibraryHeaderView.h"
#include "app/program/tests/OnScreenSupport.h"
#include "app/references/Window/Document/ReferenceWindowController.h"
#include "app/references/Window/Fields/OZRefAutoCompleteText.h"
#include "app/references/Window/Fields/OZRefItemCell.h"
#include "app/references/Window/Fields/OZRefItemTable.h"
#include "app/references/Window/List/OZRecordListCells.h"
#include "app/references/Window/Panel/AltReferenceViewController.h"
#include "app/references/Window/Panel/OZQuickEditController.h"
#include "pf/Event.h"
#include "pf/Ref.h"
#include "pf/ui/Application.h"
#include "pf/ui/Button.h"
#include "pf/ui/Menu.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/PopUpButton.h"
#include "pf/ui/SegmentedControl.h"
#include "pf/ui/TableView.h"
#include "pf/ui/TextField.h"
#include "pf/ui/Window.h"
#include "pf/ui/WindowController.h"

namespace {

// The model's characters of the two keys a person deletes with.
constexpr char16_t kBackspaceKey = 0x7F;
constexpr char16_t kForwardDeleteKey = 0xF728;
// Command-Down arrow: the end of a field's text.
constexpr char16_t kEndOfTextKey = 0xF701;

class ReferenceListOnScreen : public apptest::OnScreenTest {
 protected:
  ReferenceListOnScreen() : OnScreenTest("List On Screen.ozk") {}

  bool clickGroup(const std::wstring& label) {
    GroupsView& outline = *pane().outline();
    const long row = groupRow(label);
    return row >= 0 &&
           display->click(*window, apptest::CentreInWindow(outline, outline.rectOfRow(row)));
  }
  // A click on a row of the list, with Shift held to add it to the selection.
  bool clickRow(std::int64_t row, bool extend = false) {
    pf::TableView& table = *list().table();
    const pf::Point at = apptest::CentreInWindow(table, table.rectOfRow(row));
    return extend ? display->drag(*window, at, at, pf::ShiftKeyMask) : display->click(*window, at);
  }
  std::string subheader() {
    LibraryListToolbarController* bar = list().libraryListToolbarController();
    pf::TextField* field = bar ? bar->currentSubHeader() : nullptr;
    return field ? field->stringValue().displayUtf8() : std::string("?");
  }
  std::int64_t inLibrary() { return library->getUserDatabase()->GetRecordCount(); }
  // The reference panel the window shows, in its detail pane.
  OZQuickEditController* shownPanel() {
    auto* controller = dynamic_cast<OZLibraryWindowController*>(window->windowController());
    pf::View* pane = controller && controller->layout()
                         ? controller->layout()->pane("referenceSummary")
                         : nullptr;
    for (const pf::Ref<LibraryRecordList>& each : library->tabsController()->recordLists()) {
      OZQuickEditController* panel = each->quickEditController();
      if (pane && panel->isViewLoaded() && panel->view()->isDescendantOf(*pane)) return panel;
    }
    return nullptr;
  }
  bool panelShows(const std::string& id) {
    OZQuickEditController* panel = shownPanel();
    return panel && panel->recordID() == id;
  }
  std::string fieldOf(const std::string& id, std::int32_t field) {
    OZRecord record;
    library->readRecord_record(id.c_str(), &record);
    return pf::String::fromWide(record.GetField(field).text).value_or(pf::String()).displayUtf8();
  }
  // The panel's Reference tab, chosen with a click on its segment.
  bool showReferenceTab(OZQuickEditController& panel) {
    pf::SegmentedControl& tabs = *panel.referenceSegmentedCtrl();
    const pf::Rect referenceTab(tabs.bounds().width() / 3, 0, tabs.bounds().width() / 3,
                                tabs.bounds().height());
    return display->click(*window, apptest::CentreInWindow(tabs, referenceTab)) &&
           display->runUntil([&] { return panel.tab() == 1; });
  }
  // The caret put at the end of the panel's Title and the text typed there; the title's
  // editor, or null.
  OZRefAutoCompleteText* typeAtEndOfTitle(OZQuickEditController& panel,
                                          const std::u16string& text) {
    if (!showReferenceTab(panel)) return nullptr;
    OZRefItemTable& fields = *panel.altReferenceViewController()->refsDetail();
    OZRefItemCell* row = fields.cellAt(fields.RowIDforFieldID(HVServices::Fields::kTitle));
    OZRefAutoCompleteText* title = row ? row->editor() : nullptr;
    if (!title || !display->click(*window, apptest::CentreInWindow(*title, title->bounds())) ||
        !display->runUntil([&] { return window->firstResponder() == title; }) ||
        !display->pressKey(*window, kEndOfTextKey, pf::CommandKeyMask) ||
        !display->type(*window, text))
      return nullptr;
    return title;
  }
  // The title the list shows in a row.
  std::string listTitle(std::int64_t row) {
    const std::wstring text =
        list().cellAt(static_cast<long>(row), HVServices::Fields::kTitle).text;
    return pf::String::fromWide(text).value_or(pf::String()).displayUtf8();
  }
};

TEST_F(ReferenceListOnScreen, SelectedReferencesGoToTheTrashByKeyToolbarAndMenuAndComeBack) {
  const std::int64_t all = list().numberOfRows();
  ASSERT_EQ(all, 4);
  ASSERT_EQ(inLibrary(), all);
  // The pane draws its counts at idle, after the window is up.
  EXPECT_TRUE(display->runUntil([&] { return shownCount(L"All References") == "4"; }))
      << shownCount(L"All References");

  // Two rows selected, then Backspace: both leave the list and the library for the Trash,
  // and the pane's counts follow.
  ASSERT_TRUE(clickRow(0));
  ASSERT_TRUE(clickRow(1, true));
  ASSERT_TRUE(display->runUntil([&] { return list().numberOfSelectedRows() == 2; }));
  ASSERT_TRUE(display->pressKey(*window, kBackspaceKey, 0));
  ASSERT_TRUE(display->runUntil([&] { return list().numberOfRows() == all - 2; }));
  EXPECT_EQ(inLibrary(), all - 2);
  ASSERT_TRUE(display->runUntil([&] {
    return shownCount(L"All References") == "2" && shownCount(L"Trash") == "2";
  })) << shownCount(L"All References")
      << " / " << shownCount(L"Trash");
  shot("list-trash-backspace.png");

  // The Delete key of this desktop's keyboards, the toolbar's Trash and the References
  // menu's command, each on one selected row.
  struct Way {
    const char* name;
    std::function<bool()> give;
  };
  const Way ways[] = {
      {"delete-key", [&] { return display->pressKey(*window, kForwardDeleteKey, 0); }},
      {"toolbar", [&] { return display->clickToolbarItem(*window, "Trash"); }},
  };
  std::int64_t left = all - 2;
  for (const Way& way : ways) {
    ASSERT_TRUE(clickRow(0)) << way.name;
    ASSERT_TRUE(display->runUntil([&] { return list().numberOfSelectedRows() == 1; }));
    ASSERT_TRUE(way.give()) << way.name;
    ASSERT_TRUE(display->runUntil([&] { return list().numberOfRows() == left - 1; })) << way.name;
    --left;
    EXPECT_EQ(inLibrary(), left) << way.name;
    shot(std::string("list-trash-") + way.name + ".png");
  }
  EXPECT_TRUE(display->runUntil([&] { return shownCount(L"Trash") == "4"; }));

  // In the Trash: one reference restored with the References menu.
  ASSERT_TRUE(clickGroup(L"Trash"));
  ASSERT_TRUE(display->runUntil([&] { return list().numberOfRows() == 4; }));
  ASSERT_TRUE(clickRow(0));
  ASSERT_TRUE(display->runUntil([&] { return list().numberOfSelectedRows() == 1; }));
  ASSERT_TRUE(display->clickMenuItem(*window, {"References", "Restore from Trash"}));
  ASSERT_TRUE(display->runUntil([&] { return list().numberOfRows() == 3; }));
  EXPECT_EQ(inLibrary(), 1);
  EXPECT_TRUE(display->runUntil([&] {
    return shownCount(L"All References") == "1" && shownCount(L"Trash") == "3";
  })) << shownCount(L"All References")
      << " / " << shownCount(L"Trash");
  shot("list-trash-restored.png");

  // Back in All References, with the keyboard still in the groups pane, the menu's command
  // acts on the reference the list selects.
  ASSERT_TRUE(clickGroup(L"All References"));
  ASSERT_TRUE(display->runUntil([&] {
    return list().numberOfRows() == 1 && list().numberOfSelectedRows() == 1 &&
           window->firstResponder() == pane().outline();
  }));
  // One reference is counted in the singular above the list.
  EXPECT_EQ(subheader(), "1 Reference");
  ASSERT_TRUE(display->clickMenuItem(*window, {"References", "Move References to Trash"}));
  ASSERT_TRUE(display->runUntil([&] { return list().numberOfRows() == 0; }));
  EXPECT_EQ(inLibrary(), 0);
  EXPECT_TRUE(display->runUntil([&] { return shownCount(L"Trash") == "4"; }));
  shot("list-trash-menu.png");
}

TEST_F(ReferenceListOnScreen, ASecondTabsPanelShowsAndEditsWhatThatTabSelects) {
  const std::string first = list().recordIDAtRow(0);
  ASSERT_TRUE(clickRow(0));
  ASSERT_TRUE(display->runUntil([&] { return panelShows(first); }));

  // "+" opens a second tab; a row clicked there is what the window's panel shows.
  LibraryTabsController& tabs = *library->tabsController();
  pf::Button& plus = *tabs.addTabButton();
  ASSERT_TRUE(display->click(*window, apptest::CentreInWindow(plus, plus.bounds())));
  ASSERT_TRUE(display->runUntil([&] { return tabs.tabCount() == 2 && list().numberOfRows() > 2; }));
  LibraryRecordList& second = list();
  const std::string chosen = second.recordIDAtRow(2);
  ASSERT_NE(chosen, first);
  ASSERT_TRUE(clickRow(2));
  ASSERT_TRUE(display->runUntil([&] { return panelShows(chosen); }))
      << "the panel shows " << shownPanel()->recordID();
  EXPECT_EQ(shownPanel(), second.quickEditController());

  // An edit typed there and saved goes to that reference, not to the first tab's.
  const std::string before = fieldOf(first, HVServices::Fields::kTitle);
  OZQuickEditController& panel = *shownPanel();
  ASSERT_TRUE(typeAtEndOfTitle(panel, u" (second tab)"));
  ASSERT_TRUE(display->pressKey(*window, u's', pf::CommandKeyMask));
  ASSERT_TRUE(display->runUntil([&] {
    const std::string now = fieldOf(chosen, HVServices::Fields::kTitle);
    return now.size() > 13 && now.substr(now.size() - 13) == " (second tab)";
  })) << fieldOf(chosen, HVServices::Fields::kTitle);
  EXPECT_EQ(fieldOf(first, HVServices::Fields::kTitle), before);
  shot("list-second-tab-panel.png");

  // Back in the first tab, the panel is that tab's again.
  pf::PopUpButton& tabMenu = *tabs.libraryTabsPopup();
  ASSERT_TRUE(display->click(*window, apptest::CentreInWindow(tabMenu, tabMenu.bounds())));
  ASSERT_TRUE(display->runUntil([&] { return display->contextMenuTitles().size() == 3; }));
  ASSERT_TRUE(display->chooseContextMenuItem(display->contextMenuTitles()[1]));
  ASSERT_TRUE(display->runUntil([&] { return tabs.selectedTabIndex() == 0; }));
  EXPECT_TRUE(display->runUntil([&] { return panelShows(first); }));
}

TEST_F(ReferenceListOnScreen, SaveClearsTheWindowsMarkAndAnUndoAfterItIsAChangeToSave) {
  const std::string id = list().recordIDAtRow(0);
  const std::string stored = fieldOf(id, HVServices::Fields::kTitle);
  ASSERT_TRUE(clickRow(0));
  ASSERT_TRUE(display->runUntil([&] { return panelShows(id); }));
  OZQuickEditController& panel = *shownPanel();
  OZRefAutoCompleteText* title = typeAtEndOfTitle(panel, u" revised");
  ASSERT_TRUE(title);
  pf::Button& save = *panel.altReferenceViewController()->saveButton();
  struct State {
    const char* step;
    bool marked;  // the window's mark of unsaved changes, and Save enabled
    std::string field, inLibrary, inList;
  };
  auto expect = [&](const State& want) {
    EXPECT_TRUE(display->runUntil([&] {
      return window->isDocumentEdited() == want.marked &&
             title->string().displayUtf8() == want.field &&
             fieldOf(id, HVServices::Fields::kTitle) == want.inLibrary &&
             listTitle(0) == want.inList;
    })) << want.step
        << ": mark " << window->isDocumentEdited() << ", field " << title->string().displayUtf8()
        << ", library " << fieldOf(id, HVServices::Fields::kTitle) << ", list " << listTitle(0);
    EXPECT_EQ(save.isEnabled(), want.marked) << want.step;
    shot(std::string("list-save-") + want.step + ".png");
  };
  const std::string revised = stored + " revised";
  expect({"typed", true, revised, stored, stored});
  ASSERT_TRUE(display->pressKey(*window, u's', pf::CommandKeyMask));
  expect({"saved", false, revised, revised, revised});
  // Undo after Save takes the typing back in the panel: a change not saved yet, which the
  // window's mark and Save say, and which Save then stores for the list too.
  ASSERT_TRUE(display->pressKey(*window, u'z', pf::CommandKeyMask));
  expect({"undone", true, stored, revised, revised});
  ASSERT_TRUE(display->pressKey(*window, u's', pf::CommandKeyMask));
  expect({"saved-again", false, stored, stored, stored});
}

TEST_F(ReferenceListOnScreen, ANewReferenceIsCountedTakesItsPlaceInTheOrderAndShowsItsDates) {
  // The list in the order of its titles, by a click on the column's header.
  pf::TableView& table = *list().table();
  long titleColumn = -1;
  for (long c = 0; c < table.numberOfColumns(); ++c)
    if (table.tableColumns()[std::size_t(c)]->identifier() ==
        std::to_string(HVServices::Fields::kTitle))
      titleColumn = c;
  ASSERT_GE(titleColumn, 0);
  const pf::Rect column = table.rectOfColumn(titleColumn);
  ASSERT_TRUE(display->click(
      *window, list().headerView()->convertPointTo(
                   pf::Point{column.minX() + std::min(40.0, column.width() / 2), 8}, nullptr)));
  pf::TableColumn& sorted = *table.tableColumns()[std::size_t(titleColumn)];
  ASSERT_TRUE(display->runUntil([&] { return !sorted.indicatorImageName().empty(); }));
  std::vector<std::string> titles;
  for (std::int64_t row = 0; row < list().numberOfRows(); ++row)
    titles.push_back(listTitle(row));

  // New Reference: a title typed in its window and saved.
  ASSERT_TRUE(display->clickMenuItem(*window, {"References", "New Reference"}));
  ReferenceWindowController* editor = nullptr;
  ASSERT_TRUE(display->runUntil([&] {
    for (pf::Window* w : pf::Application::shared().windows())
      if (auto* c = dynamic_cast<ReferenceWindowController*>(w->windowController()))
        if (w->isVisible()) editor = c;
    return editor && display->isShown(*editor->window());
  }));
  // Held here: closing the window below releases the controller's hold on it.
  const pf::Ref<pf::Window> refWindowHeld(editor->window());
  pf::Window& refWindow = *refWindowHeld;
  OZRefItemTable& fields = *editor->masterView();
  OZRefAutoCompleteText& title =
      *fields.cellAt(fields.RowIDforFieldID(HVServices::Fields::kTitle))->editor();
  ASSERT_TRUE(display->click(refWindow, apptest::CentreInWindow(title, title.bounds())));
  ASSERT_TRUE(display->runUntil([&] { return refWindow.firstResponder() == &title; }));
  const std::string added = "Lagoon bars of the northern shore";
  ASSERT_TRUE(display->type(refWindow, u"Lagoon bars of the northern shore"));
  ASSERT_TRUE(display->pressKey(refWindow, u's', pf::CommandKeyMask));
  ASSERT_TRUE(display->runUntil([&] { return !editor->recordID().empty(); }));
  const std::string id = editor->recordID();

  // The groups pane counts it, and the list has it where the order puts it.
  EXPECT_TRUE(display->runUntil([&] {
    return shownCount(L"All References") == "5" && shownCount(L"Recently Added") == "5" &&
           shownCount(L"Unfiled") == "5";
  })) << shownCount(L"All References")
      << " " << shownCount(L"Recently Added") << " " << shownCount(L"Unfiled");
  ASSERT_TRUE(display->runUntil([&] { return list().numberOfRows() == 5; }));
  titles.push_back(added);
  std::sort(titles.begin(), titles.end());
  if (sorted.indicatorImageName().find("Descending") != std::string::npos)
    std::reverse(titles.begin(), titles.end());
  const auto place = std::find(titles.begin(), titles.end(), added) - titles.begin();
  EXPECT_EQ(list().recordIDAtRow(place), id) << "the new reference at row " << place;
  shot("list-new-reference.png");

  // Its panel shows when it was added and last updated, as the list would, and those rows
  // take no typing; so does a reference the library had.
  ASSERT_TRUE(display->pressKey(refWindow, u'w', pf::CommandKeyMask));
  ASSERT_TRUE(display->runUntil([&] { return !refWindow.isVisible(); }));
  for (const std::string& shown : {id, list().recordIDAtRow(place == 0 ? 1 : 0)}) {
    std::int64_t row = 0;
    while (row < list().numberOfRows() && list().recordIDAtRow(row) != shown)
      ++row;
    ASSERT_TRUE(clickRow(row));
    ASSERT_TRUE(display->runUntil([&] { return panelShows(shown); }));
    OZQuickEditController& panel = *shownPanel();
    ASSERT_TRUE(showReferenceTab(panel));
    OZRecord record;
    library->readRecord_record(shown.c_str(), &record);
    std::int64_t addedAt = 0, modifiedAt = 0;
    record.GetTimestamps(addedAt, modifiedAt);
    ASSERT_GT(addedAt, 0);
    OZRefItemTable& rows = *panel.altReferenceViewController()->refsDetail();
    for (const auto& [field, when] : {std::pair{HVServices::Fields::kAdded, addedAt},
                                      std::pair{HVServices::Fields::kModified, modifiedAt}}) {
      OZRefItemCell* cell = rows.cellAt(rows.RowIDforFieldID(field));
      ASSERT_TRUE(cell && cell->editor()) << field;
      EXPECT_EQ(cell->editor()->string().displayUtf8(),
                pf::String::fromWide(OZRecordListCells::shortDate(when))
                    .value_or(pf::String())
                    .displayUtf8())
          << field;
      EXPECT_FALSE(cell->editor()->isEditable()) << field;
    }
    // The wheel turned over the rows until the dates show, for the picture.
    OZRefItemCell* last = rows.cellAt(rows.RowIDforFieldID(HVServices::Fields::kModified));
    pf::View& clip = *rows.superview();
    ASSERT_TRUE(display->runUntil([&] {
      const pf::Rect inSight = clip.bounds();
      const pf::Rect at = last->frame();
      if (inSight.contains(pf::Point{at.minX() + 1, at.minY() + 1})) return true;
      (void)display->scroll(*window, apptest::CentreInWindow(clip, inSight), 3);
      return false;
    }));
    shot("list-reference-dates-" + std::to_string(row) + ".png");
  }
}

TEST_F(ReferenceListOnScreen, EachGroupsPaneRowsMenuOffersItsCommandsAndTheyAct) {
  // Alerts are answered yes; a window a command opens is noted and closed with Escape.
  std::vector<std::string> asked, opened;
  every(0.05, [&] {
    if (std::optional<std::string> text = display->dialogText()) {
      asked.push_back(*text);
      (void)(display->clickDialogButton("Yes") || display->clickDialogButton("OK"));
      return;
    }
    pf::Window* modal = pf::Application::shared().modalWindow();
    if (!modal || !display->isShown(*modal) || !modal->windowController()) return;
    const pf::WindowController& shown = *modal->windowController();
    const std::string name = typeid(shown).name();
    if (opened.empty() || opened.back() != name) {
      opened.push_back(name);
      (void)display->writeScreenshot(
          *modal,
          apptest::ScreenshotPath("groups-menu-window-" + std::to_string(opened.size()) + ".png")
              .string());
    }
    (void)display->pressKey(*modal, u'\x1b', 0);
  });
  // The menu of a row, opened with a right click; its titles, or none.
  auto menuOf = [&](const std::wstring& label) {
    GroupsView& outline = *pane().outline();
    const long row = groupRow(label);
    if (row < 0 ||
        !display->click(*window, apptest::CentreInWindow(outline, outline.rectOfRow(row)), true) ||
        !display->runUntil([&] { return !display->contextMenuTitles().empty(); }))
      return std::vector<std::string>{};
    return display->contextMenuTitles();
  };
  auto has = [](const std::vector<std::string>& titles, const char* title) {
    return std::find(titles.begin(), titles.end(), title) != titles.end();
  };

  // A set's menu: a group made in it, named in place.
  std::vector<std::string> titles = menuOf(L"Custom Groups");
  for (const char* title :
       {"Create Group", "Create Smart Group...", "Create From Groups...", "Create Group Set",
        "Rename Group Set", "Delete Group Set", "Open in New Tab"})
    EXPECT_TRUE(has(titles, title)) << title << " in " << ::testing::PrintToString(titles);
  EXPECT_TRUE(display->writeContextMenuScreenshot(
      apptest::ScreenshotPath("groups-menu-of-a-set.png").string()));
  ASSERT_TRUE(display->chooseContextMenuItem("Create Group"));
  ASSERT_TRUE(display->runUntil([&] { return groupRow(L"New Group") >= 0; }));
  ASSERT_TRUE(display->type(*window, u"Field notes\r"));
  ASSERT_TRUE(display->runUntil([&] { return groupRow(L"Field notes") >= 0; }));

  // The Groups menu's Add References To lists the group under its set's title, which only
  // names the set and is no command.
  pf::Menu& groupsMenu =
      *pf::Application::shared().mainMenu()->itemWithTitle(pf::String(u"Groups"))->submenu();
  groupsMenu.willOpen();
  pf::MenuItem* addTo = groupsMenu.itemWithTitle(pf::String(u"Add References To"));
  ASSERT_TRUE(addTo && addTo->submenu());
  std::vector<std::string> entries;
  for (const pf::Ref<pf::MenuItem>& item : addTo->submenu()->items())
    entries.push_back(item->title().displayUtf8() + (item->isEnabled() ? "" : " (off)"));
  EXPECT_TRUE(has(entries, "Custom Groups (off)")) << ::testing::PrintToString(entries);
  EXPECT_TRUE(has(entries, "   Field notes")) << ::testing::PrintToString(entries);

  // A group's menu: it opens in a tab of its own.
  titles = menuOf(L"Field notes");
  for (const char* title : {"Rename Group", "Delete Group", "Open in New Tab"})
    EXPECT_TRUE(has(titles, title)) << title << " in " << ::testing::PrintToString(titles);
  EXPECT_TRUE(display->writeContextMenuScreenshot(
      apptest::ScreenshotPath("groups-menu-of-a-group.png").string()));
  LibraryTabsController& tabs = *library->tabsController();
  ASSERT_TRUE(display->chooseContextMenuItem("Open in New Tab"));
  ASSERT_TRUE(display->runUntil([&] { return tabs.tabCount() == 2; }));
  EXPECT_EQ(list().tabInfo().strLabel, L"Field notes");

  // Recently Added's ranges: the chosen one is the one marked.
  ASSERT_TRUE(has(menuOf(L"Recently Added"), "Added in the Last 30 Days"));
  ASSERT_TRUE(display->chooseContextMenuItem("Added in the Last 30 Days"));
  ASSERT_FALSE(menuOf(L"Recently Added").empty());
  for (const pf::Ref<pf::MenuItem>& item : pane().outline()->menu()->items()) {
    if (item->title().displayUtf8().rfind("Added", 0) != 0) continue;
    EXPECT_EQ(item->state(), item->title() == pf::String(u"Added in the Last 30 Days") ? 1 : 0)
        << item->title().displayUtf8();
  }
  ASSERT_TRUE(display->chooseContextMenuItem("Added in the Last 30 Days"));

  // Unfiled: smart groups' references included, then left out again.
  ASSERT_TRUE(has(menuOf(L"Unfiled"), "Include Smart Groups in Unfiled"));
  ASSERT_TRUE(display->chooseContextMenuItem("Include Smart Groups in Unfiled"));
  ASSERT_TRUE(has(menuOf(L"Unfiled"), "Exclude Smart Groups from Unfiled"));
  ASSERT_TRUE(display->chooseContextMenuItem("Exclude Smart Groups from Unfiled"));
  ASSERT_TRUE(has(menuOf(L"Unfiled"), "Include Smart Groups in Unfiled"));
  ASSERT_TRUE(display->chooseContextMenuItem("Include Smart Groups in Unfiled"));

  // The two editors a set's menu opens.
  for (const char* title : {"Create Smart Group...", "Create From Groups..."}) {
    const std::size_t before = opened.size();
    ASSERT_TRUE(has(menuOf(L"Custom Groups"), title));
    ASSERT_TRUE(display->chooseContextMenuItem(title));
    EXPECT_TRUE(display->runUntil([&] {
      return opened.size() > before && !pf::Application::shared().modalWindow();
    })) << title;
  }

  // A group set made, named and deleted from its own menu.
  ASSERT_FALSE(menuOf(L"Custom Groups").empty());
  ASSERT_TRUE(display->chooseContextMenuItem("Create Group Set"));
  ASSERT_TRUE(display->runUntil([&] { return groupRow(L"New Group Set") >= 0; }));
  ASSERT_TRUE(display->type(*window, u"Expedition\r"));
  ASSERT_TRUE(display->runUntil([&] { return groupRow(L"Expedition") >= 0; }));
  ASSERT_TRUE(has(menuOf(L"Expedition"), "Delete Group Set"));
  ASSERT_TRUE(display->chooseContextMenuItem("Delete Group Set"));
  ASSERT_TRUE(display->runUntil([&] { return groupRow(L"Expedition") < 0; }));

  // The group deleted from its menu, after its question.
  const std::size_t questions = asked.size();
  ASSERT_TRUE(has(menuOf(L"Field notes"), "Delete Group"));
  ASSERT_TRUE(display->chooseContextMenuItem("Delete Group"));
  ASSERT_TRUE(display->runUntil([&] { return groupRow(L"Field notes") < 0; }));
  EXPECT_GT(asked.size(), questions);

  // The Trash emptied from its menu.
  ASSERT_TRUE(clickGroup(L"All References"));
  ASSERT_TRUE(display->runUntil([&] { return list().numberOfRows() == 4; }));
  ASSERT_TRUE(clickRow(0));
  ASSERT_TRUE(display->pressKey(*window, kBackspaceKey, 0));
  ASSERT_TRUE(display->runUntil([&] { return shownCount(L"Trash") == "1"; }));
  ASSERT_TRUE(has(menuOf(L"Trash"), "Empty Trash"));
  EXPECT_TRUE(display->writeContextMenuScreenshot(
      apptest::ScreenshotPath("groups-menu-of-the-trash.png").string()));
  ASSERT_TRUE(display->chooseContextMenuItem("Empty Trash"));
  EXPECT_TRUE(display->runUntil([&] { return shownCount(L"Trash").empty(); }))
      << shownCount(L"Trash");
  EXPECT_EQ(inLibrary(), 3);
  shot("groups-menu-after.png");
}

}  // namespace

#endif
