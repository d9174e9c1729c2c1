// The style editor on a real display (the process's own Xvfb): the Output Styles menu with a
// favourite marked, APA 7th's bibliography template for Journal Article edited on its page,
// the built-in style saved as a new one, and the sample library formatted with it. Leaves
// screenshots under test-artifacts.
#ifdef REFLOOM_WITH_DISPLAY

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/Window/OZApplication.h"
#include "app/library/Window/Document/LibraryDocument.h"
#include "app/program/SampleLibrary.h"
#include "app/program/tests/OnScreenSupport.h"
#include "app/program/tests/ProgramTestSupport.h"
#include "app/styles/StyleMgrFactory.h"
#include "app/styles/Window/OZStyleEditorController.h"
#include "app/styles/Window/RefTemplateTable.h"
#include "app/styles/Window/StyleEditorDocument.h"
#include "app/styles/Window/StyleEditorPages.h"
#include "app/styles/Window/StyleMenus.h"
#include "formats/stylefile/StylePaths.h"
#include "foundation/Common/Preferences.h"
#include "pf/NotificationCenter.h"
#include "pf/Runtime.h"
#include "pf/qt/Display.h"
#include "pf/ui/Application.h"
#include "pf/ui/DocumentController.h"
#include "pf/ui/Menu.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/TextField.h"
#include "pf/ui/Window.h"

namespace {

namespace fs = std::filesystem;

fs::path StyleArtifact(const std::string& name) {
  const fs::path png = fs::path(REFLOOM_BINARY_DIR) / "test-artifacts" / name;
  fs::create_directories(png.parent_path());
  return png;
}

std::vector<std::string> StyleMenuPathOf(pf::Menu& menu, const std::string& action) {
  for (const auto& item : menu.items()) {
    if (item->action().text() == action) return {item->title().displayUtf8()};
    if (pf::Menu* sub = item->submenu()) {
      std::vector<std::string> below = StyleMenuPathOf(*sub, action);
      if (!below.empty()) {
        below.insert(below.begin(), item->title().displayUtf8());
        return below;
      }
    }
  }
  return {};
}

pf::Menu* MenuHolding(pf::Menu& menu, const std::string& action) {
  for (const auto& item : menu.items()) {
    if (item->action().text() == action) return &menu;
    if (pf::Menu* sub = item->submenu())
      if (pf::Menu* found = MenuHolding(*sub, action)) return found;
  }
  return nullptr;
}

// The pixels inside a view drawn in the colour of the invisible characters' marks.
int MarkPixelsIn(pf::qt::Display& display, const pf::Window& window, const pf::View& view) {
  display.redraw(window);
  const std::optional<pf::Rect> content = display.shownContentRect(window);
  const std::vector<std::uint32_t> pixels = display.shownPixels(window);
  if (!content || pixels.empty()) return 0;
  const long width = long(content->width()), height = long(content->height());
  const pf::Point a = view.convertPointTo(pf::Point{0, 0}, nullptr);
  const pf::Point b =
      view.convertPointTo(pf::Point{view.bounds().width(), view.bounds().height()}, nullptr);
  int found = 0;
  for (long y = long(height - std::max(a.y, b.y)); y < long(height - std::min(a.y, b.y)); ++y)
    for (long x = long(std::min(a.x, b.x)); x < long(std::max(a.x, b.x)); ++x) {
      if (x < 0 || y < 0 || x >= width || y >= height) continue;
      const std::uint32_t p = pixels[std::size_t(y * width + x)];
      const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), bl = int(p & 0xFF);
      found += std::abs(r - 80) < 24 && std::abs(g - 104) < 24 && std::abs(bl - 196) < 24;
    }
  return found;
}

class StyleEditorOnScreen : public apptest::OnScreenTest {
 protected:
  StyleEditorOnScreen() : OnScreenTest("Styles Shown.ozk") {}

  void prepare() override {
    formatted = home.path() / "Formatted.ozk";
    std::string error;
    ASSERT_GT(Refloom::MakeSampleLibrary(formatted, error), 1) << error;
  }

  StyleEditorDocument* openEditor() const {
    for (const auto& doc : pf::DocumentController::shared().documents())
      if (auto* style = dynamic_cast<StyleEditorDocument*>(doc.get())) return style;
    return nullptr;
  }

  fs::path formatted;
};

TEST_F(StyleEditorOnScreen, ATemplateEditedOnItsPageIsSavedAsANewStyleThatFormatsTheLibrary) {
  // A favourite marked: it shows in the Output Styles menu, the current style checked.
  StyleMgrFactory::shared().selectStyle(pf::String(u"APA 7th"));
  pf::NotificationCenter::defaultCenter().post("AddStyleFavorite", pf::Value("Vancouver"));
  pf::Menu& bar = *setup.application->mainMenu();
  pf::Menu* styles = MenuHolding(bar, "recentStyleDoc:");
  ASSERT_TRUE(styles);
  styles->update();
  std::vector<std::string> favourites;
  for (long i = StyleMenus::kFixedItems; i < styles->numberOfItems(); ++i)
    favourites.push_back(styles->itemAtIndex(i)->title().displayUtf8());
  EXPECT_NE(std::find(favourites.begin(), favourites.end(), "Vancouver"), favourites.end())
      << ::testing::PrintToString(favourites);

  // Edit Style, from the menu bar, opens APA 7th's editor on its first page.
  const std::vector<std::string> path = StyleMenuPathOf(bar, "recentStyleDoc:");
  ASSERT_GE(path.size(), 3u);
  ASSERT_TRUE(display->chooseMenuItem(*window, path));
  ASSERT_TRUE(display->runUntil([&] {
    StyleEditorDocument* doc = openEditor();
    return doc && doc->windowForSheet() && display->isShown(*doc->windowForSheet());
  }));
  StyleEditorDocument& doc = *openEditor();
  EXPECT_TRUE(doc.IsBuiltInStyle());
  pf::Window& editor = *doc.windowForSheet();
  auto& controller = dynamic_cast<OZStyleEditorController&>(*doc.windowControllers().front());
  EXPECT_EQ(controller.currentSlot(), 0);
  EXPECT_TRUE(display->writeScreenshot(editor, StyleArtifact("style-editor-about.png").string()));

  // The bibliography's Templates row, clicked in the outline.
  pf::OutlineView& outline = *controller.styleEditOutlineView();
  long templatesRow = -1;
  for (long row = 0; row < outline.numberOfRows(); ++row)
    if (auto* item = dynamic_cast<StyleTreeItem*>(outline.itemAtRow(row)); item && item->slot == 12)
      templatesRow = row;
  ASSERT_GE(templatesRow, 0);
  ASSERT_TRUE(
      display->click(editor, apptest::CentreInWindow(outline, outline.rectOfRow(templatesRow))));
  ASSERT_TRUE(display->runUntil([&] { return controller.currentSlot() == 12; }));
  auto& page = dynamic_cast<StyleTemplatePage&>(*controller.currentPanel());
  const std::int32_t journal = page.rowOfType(0);
  ASSERT_GE(journal, 0);
  pf::TextView* row = page.table()->getTextViewForRow(journal);
  ASSERT_TRUE(row);
  // Typed on the display: the whole template replaced.
  ASSERT_TRUE(display->click(editor, apptest::CentreInWindow(*row, row->bounds())));
  ASSERT_TRUE(display->runUntil([&] { return editor.firstResponder() == row; }));
  row->selectAll(nullptr);
  ASSERT_TRUE(display->type(editor, u"Author. Title. Journal Volume"));
  ASSERT_TRUE(display->runUntil(
      [&] { return row->string() == pf::String(u"Author. Title. Journal Volume"); }));
  EXPECT_TRUE(doc.isDocumentEdited());
  EXPECT_TRUE(
      display->writeScreenshot(editor, StyleArtifact("style-editor-templates.png").string()));
  // The row's spaces are marked on the screen: a dot in the marks' colour for each of the
  // three, drawn over the text by the row's layout manager.
  EXPECT_TRUE(display->runUntil([&] { return MarkPixelsIn(*display, editor, *row) >= 3; }))
      << MarkPixelsIn(*display, editor, *row);

  // The page for works without authors offers the translators with the other choices.
  ASSERT_TRUE(controller.selectSlot(2));
  EXPECT_TRUE(dynamic_cast<StyleAnonymousPage*>(controller.currentPanel()));
  EXPECT_TRUE(
      display->writeScreenshot(editor, StyleArtifact("style-editor-anonymous-works.png").string()));

  // A separator field of the author-list page shows its spaces' marks while it is typed
  // into: the window's field editor draws them. Its value goes back before the save.
  ASSERT_TRUE(controller.selectSlot(8));
  auto& lists = dynamic_cast<StyleAuthorListPage&>(*controller.currentPanel());
  pf::TextField& separator = *lists.m_strBetweenTwo1;
  const pf::String was = separator.stringValue();
  ASSERT_TRUE(display->click(editor, apptest::CentreInWindow(separator, separator.bounds())));
  ASSERT_TRUE(display->runUntil([&] { return editor.firstResponder() == &separator; }));
  separator.selectAll(nullptr);
  ASSERT_TRUE(display->type(editor, u"a & b"));
  ASSERT_TRUE(display->runUntil([&] { return separator.stringValue() == pf::String(u"a & b"); }));
  EXPECT_TRUE(display->runUntil([&] { return MarkPixelsIn(*display, editor, separator) >= 2; }))
      << MarkPixelsIn(*display, editor, separator);
  EXPECT_TRUE(
      display->writeScreenshot(editor, StyleArtifact("style-editor-field-marks.png").string()));
  separator.userReplaceText(was);

  // Saving the built-in style goes to Save As: the new file is chosen in the panel.
  const fs::path copy = fs::path(Ovalith::StylePaths::FromWide(Ovalith::StylePaths::UserFolder())) /
                        "APA 7th Edited.ozs";
  // The tests' home folder outlives a run: a copy left by an earlier one would bring up the
  // panel's question whether to replace it, which nothing answers.
  fs::remove(copy);
  fs::create_directories(copy.parent_path());
  bool chose = false;
  every(0.05, [&] {
    if (!chose && display->chooseFileInDialog(copy.string())) chose = true;
  });
  rt.mainRunLoop().perform([&doc] { doc.saveDocument(); }, 0, {pf::RunLoop::Common});
  ASSERT_TRUE(display->runUntil([&] { return fs::exists(copy) && !doc.isDocumentEdited(); }, 30));
  EXPECT_EQ(fs::path(doc.fileName().utf8().value()), copy);

  // The sample library in the new style, by a second process.
  auto before = programtest::RunProgram(
      {programtest::kProgram, "--bibliography", formatted.string(), "--style", "APA 7th"});
  auto after = programtest::RunProgram(
      {programtest::kProgram, "--bibliography", formatted.string(), "--style", copy.string()});
  ASSERT_EQ(after.status, 0) << after.err;
  EXPECT_NE(after.out, before.out);
  EXPECT_NE(after.out.find("shallow estuaries. Journal of Coastal Studies 41"), std::string::npos)
      << after.out;
}

}  // namespace

#endif  // REFLOOM_WITH_DISPLAY
