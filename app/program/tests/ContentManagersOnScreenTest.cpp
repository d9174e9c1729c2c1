// The content managers on a real display (the process's own Xvfb): the style manager opened
// from the Output Styles menu, "APA" searched and marked a favourite; the style picker that
// the reference panel's "Select Another Style..." opens, APA 7th searched and chosen there;
// and Export's style pop-up, which lists the style marked. The panel's preview and the
// exported file are in APA 7th, as a second process formats the library. Leaves screenshots
// under test-artifacts.
#ifdef REFLOOM_WITH_DISPLAY

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Ovalith/CBasePtr.h"
#include "Refloom/IFilter.h"
#include "Refloom/IFilterService.h"
#include "app/content/Window/ContentManagerConntroller.h"
#include "app/content/Window/ContentManagerFactory.h"
#include "app/content/Window/ContentToolbarView.h"
#include "app/content/Window/StyleTableDataSource.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/Window/OZApplication.h"
#include "app/library/Window/Document/LibraryDocument.h"
#include "app/library/Window/List/LibraryRecordList.h"
#include "app/program/tests/OnScreenSupport.h"
#include "app/program/tests/ProgramTestSupport.h"
#include "app/references/Window/Panel/AltReferenceViewController.h"
#include "app/references/Window/Panel/OZPreviewView.h"
#include "app/references/Window/Panel/OZQuickEditController.h"
#include "app/styles/StyleMgrFactory.h"
#include "app/styles/Window/StyleEditorDocument.h"
#include "foundation/Common/Preferences.h"
#include "pf/NotificationCenter.h"
#include "pf/qt/Display.h"
#include "pf/test/TempDir.h"
#include "pf/ui/Application.h"
#include "pf/ui/Button.h"
#include "pf/ui/DocumentController.h"
#include "pf/ui/PopUpButton.h"
#include "pf/ui/SearchField.h"
#include "pf/ui/TableView.h"
#include "pf/ui/TextField.h"
#include "pf/ui/TextView.h"
#include "pf/ui/Window.h"

namespace {

namespace fs = std::filesystem;

bool ContentFavourite(const char* name) {
  const std::vector<pf::String> all = StyleMgrFactory::shared().getFavorites();
  return std::find(all.begin(), all.end(), pf::String::fromUtf8(name).value()) != all.end();
}

// The first line of formatted text that holds letters, trimmed (a text file's byte-order
// mark too).
std::string FirstTextLine(const std::string& text) {
  std::size_t at = text.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
      line.pop_back();
    if (std::any_of(line.begin(), line.end(), [](unsigned char c) { return std::isalpha(c); }))
      return line;
    at = end + 1;
  }
  return {};
}

// The last such line: a preview's bibliography entry comes after its citations.
std::string LastTextLine(const std::string& text) {
  std::string last;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    if (std::string line = FirstTextLine(text.substr(at, end - at)); !line.empty()) last = line;
    at = end + 1;
  }
  return last;
}

class ContentManagersOnScreen : public apptest::OnScreenTest {
 protected:
  ContentManagersOnScreen() : OnScreenTest("Content Shown.ozk") {}

  // Modal windows and dialogs are handed to the step waiting for them.
  void beforeLaunch() override {
    every(0.05, [this] {
      pf::Window* modal = pf::Application::shared().modalWindow();
      if (onModal && modal && !display->dialogText() && display->isShown(*modal)) {
        auto step = std::move(onModal);
        onModal = nullptr;
        step(*modal);
      } else if (onDialog && display->dialogText()) {
        if (onDialog()) onDialog = nullptr;
      }
    });
  }

  // A pop-up clicked on the screen, and one of the items of the menu it shows chosen.
  bool chooseInPopUp(const pf::Window& w, pf::PopUpButton& popup, const std::string& title) {
    if (!display->click(w, apptest::CentreInWindow(popup, popup.bounds()))) return false;
    if (!display->runUntil([&] { return !display->contextMenuTitles().empty(); })) return false;
    return display->chooseContextMenuItem(title);
  }

  // The search field of a manager or picker: clicked, and "APA" typed into it; the list
  // narrows to the names holding it (another test's copy of APA 7th may be listed too).
  void searchIn(pf::Window& w, ContentManagerConntroller& manager, const std::u16string& text) {
    pf::SearchField& field = *manager.searchField();
    // The window manager makes the window active first; a click before that only does so.
    ASSERT_TRUE(display->runUntil([&] { return w.isKeyWindow(); }));
    ASSERT_TRUE(display->click(w, apptest::CentreInWindow(field, field.bounds())));
    ASSERT_TRUE(display->runUntil([&] { return w.firstResponder() == &field; }));
    ASSERT_TRUE(display->type(w, text));
    StyleTableDataSource& shown = manager.dataSource();
    ASSERT_TRUE(display->runUntil([&] {
      if (shown.count() == 0 || shown.count() == shown.countContentFiles()) return false;
      for (long row = 0; row < shown.count(); ++row)
        if (shown.entryAt(row)->name.find(L"APA") == std::wstring::npos) return false;
      return shown.indexFromName(L"APA 7th") >= 0;
    })) << shown.count()
        << " shown for " << field.stringValue().displayUtf8();
  }

  std::function<void(pf::Window&)> onModal;
  std::function<bool()> onDialog;
};

TEST_F(ContentManagersOnScreen, APASearchedMarkedAndChosenFormatsThePreviewAndTheExport) {
  // A user whose current style is Numbered and whose favourites lack APA 7th.
  StyleMgrFactory::shared().selectStyle(pf::String(u"Numbered"));
  pf::NotificationCenter::defaultCenter().post("RemoveStyleFavorite", pf::Value("APA 7th"));
  ASSERT_FALSE(ContentFavourite("APA 7th"));
  // A second process formats the library in each style: the previews are APA's.
  const auto apa = programtest::RunProgram(
      {programtest::kProgram, "--bibliography", libraryPath.string(), "--style", "APA 7th"});
  const auto other = programtest::RunProgram(
      {programtest::kProgram, "--bibliography", libraryPath.string(), "--style", "Numbered"});
  ASSERT_EQ(apa.status, 0) << apa.err;

  // The library's first reference selected: the style manager's preview formats it.
  LibraryRecordList& records = list();
  pf::TableView& rows = *records.table();
  ASSERT_TRUE(display->runUntil([&] { return window->isKeyWindow(); }));
  ASSERT_TRUE(display->click(*window, apptest::CentreInWindow(rows, rows.rectOfRow(0))));
  ASSERT_TRUE(display->runUntil([&] { return records.selectedRows().size() == 1; }));
  (void)display->runUntil([] { return false; }, 1);

  // Tools > Output Styles > Open Style Manager: every shipped style listed, the current one
  // selected and ready to edit.
  ASSERT_TRUE(display->clickMenuItem(*window, {"Tools", "Output Styles", "Open Style Manager"}));
  ContentManagerConntroller* manager = nullptr;
  ASSERT_TRUE(display->runUntil([&] {
    manager = ContentManagerFactory::shared().manager(ContentDataMode::kStyles);
    return manager && manager->window() && display->isShown(*manager->window());
  }));
  pf::Window& managerWindow = *manager->window();
  EXPECT_GE(manager->dataSource().count(), 10);
  EXPECT_EQ(manager->dataSource().entryAtIndex(manager->contentTableView()->selectedRow()),
            L"Numbered");
  EXPECT_TRUE(manager->editButton()->isEnabled());
  ASSERT_NO_FATAL_FAILURE(searchIn(managerWindow, *manager, u"APA"));
  // Its mark clicked: a favourite, kept by the style manager.
  pf::TableView& table = *manager->contentTableView();
  const long apaRow = manager->dataSource().indexFromName(L"APA 7th");
  ASSERT_TRUE(display->click(
      managerWindow, apptest::CentreInWindow(table, table.frameOfCellAtColumn_row(0, apaRow))));
  ASSERT_TRUE(display->runUntil([] { return ContentFavourite("APA 7th"); }));
  EXPECT_EQ(manager->statusLine()->stringValue().displayUtf8(),
            "Showing " + std::to_string(manager->dataSource().count()) + " of " +
                std::to_string(manager->dataSource().countContentFiles()) + " output styles");
  // More Info, then the style's preview: the selected reference in APA 7th.
  pf::Button& more = *manager->lessMoreButton();
  ASSERT_TRUE(display->click(managerWindow, apptest::CentreInWindow(more, more.bounds())));
  ASSERT_TRUE(display->runUntil([&] { return manager->infoPanelOpen(); }));
  EXPECT_EQ(manager->fileNameField()->stringValue().displayUtf8(), "APA 7th");
  shot(managerWindow, "content-style-manager-apa-information.png");
  pf::Button& toggle = *manager->styleInfoToggle();
  ASSERT_TRUE(toggle.isEnabled());
  ASSERT_TRUE(display->click(managerWindow, apptest::CentreInWindow(toggle, toggle.bounds())));
  ASSERT_TRUE(display->runUntil(
      [&] { return !LastTextLine(manager->stylePreviewText()->string().displayUtf8()).empty(); }));
  // Its citation, then its bibliography entry: the entry the second process writes in APA.
  const std::string managerPreview =
      LastTextLine(manager->stylePreviewText()->string().displayUtf8());
  EXPECT_NE(apa.out.find(managerPreview), std::string::npos) << managerPreview << "\n" << apa.out;
  EXPECT_EQ(other.out.find(managerPreview), std::string::npos) << managerPreview;
  shot(managerWindow, "content-style-manager-apa-marked.png");
  // The list's menu: New Style opens the style editor on an untitled style.
  const std::size_t documents = pf::DocumentController::shared().documents().size();
  ASSERT_TRUE(display->click(
      managerWindow, apptest::CentreInWindow(table, table.frameOfCellAtColumn_row(1, apaRow)),
      true));
  ASSERT_TRUE(display->runUntil([&] { return !display->contextMenuTitles().empty(); }));
  EXPECT_TRUE(display->writeContextMenuScreenshot(
      apptest::ScreenshotPath("content-style-manager-menu.png").string()));
  ASSERT_TRUE(display->chooseContextMenuItem("New Style"));
  StyleEditorDocument* created = nullptr;
  ASSERT_TRUE(display->runUntil([&] {
    for (const pf::Ref<pf::Document>& d : pf::DocumentController::shared().documents())
      if (auto* style = dynamic_cast<StyleEditorDocument*>(d.get())) created = style;
    return created && pf::DocumentController::shared().documents().size() > documents &&
           created->windowForSheet() && display->isShown(*created->windowForSheet());
  }));
  shot(*created->windowForSheet(), "content-style-manager-new-style.png");
  created->windowForSheet()->orderOut();
  // Edit: the selected style in the style editor.
  ASSERT_TRUE(display->runUntil([&] { return managerWindow.isKeyWindow(); }));
  pf::Button& edit = *manager->editButton();
  ASSERT_TRUE(display->click(managerWindow, apptest::CentreInWindow(edit, edit.bounds())));
  StyleEditorDocument* editing = nullptr;
  ASSERT_TRUE(display->runUntil([&] {
    for (const pf::Ref<pf::Document>& d : pf::DocumentController::shared().documents())
      if (auto* style = dynamic_cast<StyleEditorDocument*>(d.get());
          style && style->fileName().displayUtf8().find("APA 7th") != std::string::npos)
        editing = style;
    return editing && editing->windowForSheet() && display->isShown(*editing->windowForSheet());
  }));
  editing->windowForSheet()->orderOut();
  managerWindow.orderOut();

  // The panel's "Select Another Style...": the picker, APA searched and chosen.
  OZQuickEditController& panel = *records.quickEditController();
  panel.changeTab(AltReferenceViewController::kSummaryTab);
  AltReferenceViewController& fields = *panel.altReferenceViewController();
  const std::string numbered = fields.previewView()->string().displayUtf8();
  bool picked = false;
  onModal = [&](pf::Window& picker) {
    auto* chooser = dynamic_cast<ContentManagerConntroller*>(picker.windowController());
    ASSERT_TRUE(chooser);
    EXPECT_EQ(chooser->windowMode(), ContentWindowMode::kPicker);
    ASSERT_NO_FATAL_FAILURE(searchIn(picker, *chooser, u"APA"));
    pf::TableView& found = *chooser->contentTableView();
    const long row = chooser->dataSource().indexFromName(L"APA 7th");
    ASSERT_TRUE(display->click(picker, apptest::CentreInWindow(found, found.rectOfRow(row))));
    ASSERT_TRUE(display->runUntil([&] { return found.selectedRow() == row; }));
    ASSERT_TRUE(chooser->selectButton()->isEnabled());
    shot(picker, "content-style-picker-apa.png");
    pf::Button& choose = *chooser->selectButton();
    ASSERT_TRUE(display->click(picker, apptest::CentreInWindow(choose, choose.bounds())));
    picked = true;
  };
  ASSERT_TRUE(chooseInPopUp(*window, *fields.styleMenu(), "Select Another Style..."));
  ASSERT_TRUE(
      display->runUntil([&] { return picked && !pf::Application::shared().modalWindow(); }, 20));
  EXPECT_EQ(fields.styleMenu()->titleOfSelectedItem().displayUtf8(), "APA 7th");
  EXPECT_EQ(StyleMgrFactory::shared().currentStyle().displayUtf8(), "APA 7th");
  ASSERT_TRUE(
      display->runUntil([&] { return fields.previewView()->string().displayUtf8() != numbered; }));
  const std::string preview = FirstTextLine(fields.previewView()->string().displayUtf8());
  shot("content-panel-preview-apa.png");

  ASSERT_FALSE(preview.empty());
  EXPECT_NE(apa.out.find(preview), std::string::npos) << preview << "\n" << apa.out;
  EXPECT_EQ(other.out.find(preview), std::string::npos) << preview << "\n" << other.out;

  // File > Export...: the style marked is among the favourites of its pop-up.
  StyleMgrFactory::shared().selectStyle(pf::String(u"Numbered"));
  const fs::path answer = home.path() / "Styled";
  bool styleChosen = false, saved = false;
  onDialog = [&] {
    pf::Window* accessory = display->dialogAccessoryWindow();
    if (!accessory) return false;
    pf::PopUpButton* styles = nullptr;
    accessory->contentView()->visit([&](pf::View& v) {
      auto* p = dynamic_cast<pf::PopUpButton*>(&v);
      if (p && p->indexOfItemWithTitle(pf::String(u"Select Another Style...")) == 0) styles = p;
    });
    if (!styles) return false;
    if (!styleChosen) {
      if (display->contextMenuTitles().empty()) {
        (void)display->click(*accessory, apptest::CentreInWindow(*styles, styles->bounds()));
        return false;
      }
      styleChosen = display->chooseContextMenuItem("APA 7th");
      return false;
    }
    if (styles->titleOfSelectedItem().displayUtf8() != "APA 7th") return false;
    EXPECT_TRUE(display->writeDialogScreenshot(
        apptest::ScreenshotPath("content-export-style-apa.png").string()));
    saved = display->chooseFileInDialog(answer.string());
    return saved;
  };
  ASSERT_TRUE(display->clickMenuItem(*window, {"File", "Export..."}));
  std::optional<fs::path> exported;
  ASSERT_TRUE(display->runUntil(
      [&] {
        for (const auto& entry : fs::directory_iterator(home.path()))
          if (entry.path().stem() == "Styled" && fs::file_size(entry.path()) > 0)
            exported = entry.path();
        return saved && exported;
      },
      30));
  const std::string written = pf::test::readFile(*exported);
  const std::string firstExported = FirstTextLine(written);
  ASSERT_FALSE(firstExported.empty()) << written;
  EXPECT_NE(apa.out.find(firstExported), std::string::npos) << firstExported << "\n" << apa.out;
  EXPECT_EQ(other.out.find(firstExported), std::string::npos) << firstExported;
}

TEST_F(ContentManagersOnScreen, TheFilterManagersToolbarToolTipsAndDeleteOnTheDisplay) {
  // A filter of the user's, next to the shipped ones.
  Common::Preferences::strFiltersFolder.Synch();
  const fs::path folder = static_cast<const wchar_t*>(Common::Preferences::strFiltersFolder);
  fs::create_directories(folder);
  Ovalith::CBasePtr<Refloom::IFilter> made;
  ASSERT_EQ(GetFilterService()->CreateNew(L"Tide Tables", made.Out()), 0);
  (void)made->SetParam(2, 0, L"Oceanography");
  const fs::path file = folder / "Tide Tables.ozf";
  ASSERT_EQ(GetFilterService()->SaveFile(made.get(), file.wstring().c_str(), true), 0);

  ASSERT_TRUE(display->clickMenuItem(*window, {"Tools", "Open Filter Manager"}));
  ContentManagerConntroller* manager = nullptr;
  ASSERT_TRUE(display->runUntil([&] {
    manager = ContentManagerFactory::shared().manager(ContentDataMode::kFilters);
    return manager && manager->window() && display->isShown(*manager->window());
  }));
  pf::Window& w = *manager->window();
  ASSERT_TRUE(display->runUntil([&] { return w.isKeyWindow(); }));
  EXPECT_EQ(w.title().displayUtf8(), "Filter Manager");

  // The toolbar's menu: text only turns its items into pull-downs of their menu forms.
  ContentToolbarView& bar = *manager->toolbarView();
  const pf::Point empty =
      bar.convertPointTo(pf::Point{bar.bounds().width() - 120, bar.bounds().height() - 8}, nullptr);
  ASSERT_TRUE(display->click(w, empty, true));
  ASSERT_TRUE(display->runUntil([&] { return !display->contextMenuTitles().empty(); }));
  const std::vector<std::string> offered = display->contextMenuTitles();
  for (const char* title :
       {"Icon and Text", "Icon Only", "Text Only", "Hide Toolbar", "Quick Search", "Find", "Mark"})
    EXPECT_NE(std::find(offered.begin(), offered.end(), title), offered.end()) << title;
  EXPECT_TRUE(display->writeContextMenuScreenshot(
      apptest::ScreenshotPath("content-filter-toolbar-menu.png").string()));
  ASSERT_TRUE(display->chooseContextMenuItem("Text Only"));
  ASSERT_TRUE(display->runUntil(
      [&] { return bar.menuFormButton(ContentManagerConntroller::kCategoriesItem) != nullptr; }));
  shot(w, "content-filter-manager-text-only.png");
  pf::PopUpButton& find = *bar.menuFormButton(ContentManagerConntroller::kCategoriesItem);
  ASSERT_TRUE(chooseInPopUp(w, find, "Oceanography"));
  ASSERT_TRUE(display->runUntil([&] { return manager->dataSource().count() == 1; }));
  EXPECT_EQ(manager->dataSource().entryAtIndex(0), L"Tide Tables");
  manager->toolbar()->setDisplayMode(pf::ToolbarDisplayMode::IconAndLabel);

  // The row's tool tip is its file.
  pf::TableView& table = *manager->contentTableView();
  const pf::Point onRow = apptest::CentreInWindow(table, table.frameOfCellAtColumn_row(1, 0));
  EXPECT_EQ(pf::String(display->toolTipAt(w, onRow)).displayUtf8(), file.string());

  // Delete: the question on the screen, then the file gone.
  ASSERT_TRUE(display->click(w, onRow));
  ASSERT_TRUE(display->runUntil([&] { return table.selectedRow() == 0; }));
  bool asked = false;
  onDialog = [&] {
    const std::string text = display->dialogText().value_or("");
    if (text.find("Are you sure you want to delete \"Tide Tables\"?") == std::string::npos)
      return false;
    EXPECT_TRUE(display->writeDialogScreenshot(
        apptest::ScreenshotPath("content-filter-delete-question.png").string()));
    asked = display->clickDialogButton("OK");
    return asked;
  };
  ASSERT_TRUE(display->pressKey(w, 0x7F, 0));
  ASSERT_TRUE(display->runUntil([&] { return asked && !fs::exists(file); }, 20));
  EXPECT_EQ(manager->dataSource().indexFromName(L"Tide Tables"), -1);
  shot(w, "content-filter-manager-deleted.png");
}

}  // namespace

#endif  // REFLOOM_WITH_DISPLAY
