/*
 * Checks how favorite styles and the current style are loaded, repaired and stored, and how style
 * files are read and saved by path. The fixture makes a built-in and a user folder in a home of
 * its own, and initFavorites weighs the stored favoriteStyles and DefaultStyleName against the
 * files there. A choice travels as a StyleSelectionChanged notification, which initFavorites
 * causes when it replaces a lost style and which the manager follows when others post it. Manager
 * and settings are shared objects, so most tests store their defaults before they call
 * initFavorites.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "app/core/Application/ApplicationDefaults.h"
#include "app/styles/CGlobalStyleSettings.h"
#include "app/styles/StyleEditorUtils.h"
#include "app/styles/StyleMgrFactory.h"
#include "app/testsupport/ScopedHome.h"
#include "formats/stylefile/StyleFile.h"
#include "formats/stylefile/StylePaths.h"
#include "foundation/Common/Preferences.h"
#include "pf/NotificationCenter.h"
#include "pf/test/TestRuntime.h"

namespace fs = std::filesystem;
using Ovalith::StylePaths::ToWide;

namespace {

class StyleManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(builtIn());
    fs::create_directories(user());
    // Both folder settings are global and outlast the test, so each test points them at its own
    // home before it uses the manager.
    Ovalith::StylePaths::SetBuiltInFolder(ToWide(builtIn()));
    Common::Preferences::strStylesFolder = ToWide(user());
    (void)Refloom::ApplicationUserDefaults();
  }
  fs::path builtIn() const { return home.path() / "app" / "Styles"; }
  fs::path user() const { return home.path() / "Documents" / "Refloom" / "Styles"; }
  // Saves a record with nothing in it, since these tests go by file names alone.
  void Style(const fs::path& folder, const std::string& name) {
    ASSERT_TRUE(Ovalith::StyleFile::SaveStyle(folder / (name + ".ozs"), Ovalith::BibStyleRec{}));
  }
  static std::vector<std::string> Names(const std::vector<pf::String>& names) {
    std::vector<std::string> out;
    for (const pf::String& n : names)
      out.push_back(n.displayUtf8());
    return out;
  }
  // Names are stored just as given, extension included. An empty current name leaves
  // DefaultStyleName unset by this call.
  void StoreFavorites(std::vector<std::string> names, const std::string& current) {
    pf::Value::Array array;
    for (const std::string& n : names)
      array.emplace_back(n);
    pf::UserDefaults& d = Refloom::ApplicationUserDefaults();
    ASSERT_TRUE(static_cast<bool>(d.setObject("favoriteStyles", pf::Value(std::move(array)))));
    if (!current.empty()) {
      ASSERT_TRUE(static_cast<bool>(d.setObject("DefaultStyleName", pf::Value(current))));
    }
  }

  pf::test::TestRuntime runtime;
  apptest::ScopedHome home;
};

TEST_F(StyleManagerTest, AnEmptyStoredListGivesTheDefaultFavorites) {
  // Neither folder holds a style file here, so the default names are given without a file behind
  // them, and they are stored as well.
  StoreFavorites({}, "");
  StyleMgrFactory::shared().initFavorites(true);
  EXPECT_EQ(Names(StyleMgrFactory::shared().getFavorites()),
            (std::vector<std::string>{
                "Annotated", "APA 7th", "Author-Date", "Chicago 17th Author-Date", "MHRA 3rd",
                "Numbered", "Show All Fields", "Turabian 9th Bibliography", "Vancouver"}));
  const std::optional<pf::Value> stored =
      Refloom::ApplicationUserDefaults().objectForKey("favoriteStyles");
  ASSERT_TRUE(stored && stored->ifArray());
  EXPECT_EQ(stored->ifArray()->size(), 9u);
}

TEST_F(StyleManagerTest, VanishedStylesAreDroppedAndTheCurrentOneReplaced) {
  // Not a favorite, but it leaves the built-in folder with a style in it, so Gone is truly missing
  // and not merely out of reach.
  Style(builtIn(), "Annotated");
  Style(user(), "Mine");
  StoreFavorites({"Gone.ozs", "Mine.ozs"}, "Gone.ozs");
  std::vector<std::string> selected;
  auto observer = pf::make<pf::Object>();
  pf::NotificationCenter::defaultCenter().addObserver(
      observer.get(), "StyleSelectionChanged", pf::Value(),
      [&](const pf::Notification& n) { selected.push_back(n.object().stringValue()); });
  StyleMgrFactory::shared().initFavorites(true);
  // The handler writes into a local vector by reference, so it must be removed before that vector
  // goes out of scope.
  pf::NotificationCenter::defaultCenter().removeObserver(observer.get());
  EXPECT_EQ(Names(StyleMgrFactory::shared().getFavorites()), std::vector<std::string>{"Mine"});
  // The next favourite found stands in for the current style that is gone.
  EXPECT_EQ(StyleMgrFactory::shared().currentStyle().displayUtf8(), "Mine");
  EXPECT_EQ(selected, std::vector<std::string>{"Mine"});
  EXPECT_EQ(Ovalith::CGlobalStyleSettings::GetInstance().CurrentStyle(), L"Mine");
  // The stored value keeps the extension, while the manager and the settings give the name without
  // it.
  EXPECT_EQ(*Refloom::ApplicationUserDefaults().stringForKey("DefaultStyleName"), "Mine.ozs");
}

TEST_F(StyleManagerTest, UnreachableStyleFoldersLoseNoFavorites) {
  // With both folders gone, a deleted style cannot be told from one that is out of reach for now,
  // so both favorites must stay, in the stored list too.
  fs::remove_all(builtIn());
  fs::remove_all(user());
  StoreFavorites({"APA 7th.ozs", "Mine.ozs"}, "Mine.ozs");
  StyleMgrFactory::shared().initFavorites(true);
  EXPECT_EQ(Names(StyleMgrFactory::shared().getFavorites()),
            (std::vector<std::string>{"APA 7th", "Mine"}));
  const std::optional<pf::Value> stored =
      Refloom::ApplicationUserDefaults().objectForKey("favoriteStyles");
  ASSERT_TRUE(stored && stored->ifArray());
  EXPECT_EQ(stored->ifArray()->size(), 2u);
}

TEST_F(StyleManagerTest, ChoosingAStyleAndTheMenu) {
  Style(user(), "Vancouver");
  Style(user(), "apa");
  StyleMgrFactory& manager = StyleMgrFactory::shared();
  // The choice reaches the manager through the notification alone, with no direct call.
  pf::NotificationCenter::defaultCenter().post("StyleSelectionChanged", pf::Value("Vancouver"));
  // Only the file name counts: the folder in this path is not one of the style folders, yet the
  // entry appears as "apa". Adding it leaves the current style alone.
  manager.addToFavorites(pf::String(u"/somewhere/apa.ozs"));
  EXPECT_EQ(manager.currentStyle().displayUtf8(), "Vancouver");
  std::vector<std::pair<std::string, bool>> menu;
  for (const auto& e : manager.favoritesMenu())
    menu.emplace_back(e.title.displayUtf8(), e.checked);
  // By byte value V (0x56) would come before a (0x61), so the menu is not in byte order.
  EXPECT_EQ(menu, (std::vector<std::pair<std::string, bool>>{{"apa", false}, {"Vancouver", true}}));
}

TEST(GlobalStyleSettings, CurrentStyleAndJobsInAnotherStyle) {
  pf::test::TestRuntime runtime;
  Ovalith::CGlobalStyleSettings& settings = Ovalith::CGlobalStyleSettings::GetInstance();
  // The settings are one shared object, so a style left in them by earlier code in the same
  // process would show here.
  EXPECT_TRUE(settings.CurrentStyle().empty());
  settings.SetOutputStyle(L"APA 7th");
  {
    // Takes the place of the output style for the length of the block; leaving it brings back APA
    // 7th without a call.
    Ovalith::ScopedOutputStyle job(L"Show All Fields");
    EXPECT_EQ(settings.CurrentStyle(), L"Show All Fields");
  }
  EXPECT_EQ(settings.CurrentStyle(), L"APA 7th");
  // An empty name clears the style, which also leaves the shared object as it was found.
  settings.SetOutputStyle(L"");
  EXPECT_TRUE(settings.CurrentStyle().empty());
}

TEST(StyleEditorUtils, ReadingAndSavingByPath) {
  pf::test::TempDir dir("style-editor-utils");
  Ovalith::BibStyleRec style;
  style.info.fullName = L"Mine";
  ASSERT_TRUE(StyleEditorUtils::SaveStyleWithPath_style(ToWide(dir / "Mine.ozs"), style));
  // A path without the extension finds the file with it.
  Ovalith::BibStyleInfoRec info;
  EXPECT_TRUE(StyleEditorUtils::GetStyleInfoWithPath_info(ToWide(dir / "Mine"), info));
  EXPECT_EQ(info.fullName, L"Mine");
  Ovalith::BibStyleRec read;
  EXPECT_TRUE(StyleEditorUtils::GetStyleWithPath_style(ToWide(dir / "Mine"), read));
  EXPECT_FALSE(StyleEditorUtils::GetStyleWithPath_style(ToWide(dir / "Other"), read));
  // Other header codes are read all the same.
  std::string bytes = pf::test::readFile(dir / "Mine.ozs");
  // Puts eight characters over the eight header bytes from offset 8, so everything behind them
  // keeps its place.
  bytes.replace(8, 8, "RFLMOZSS");
  dir.write("Search.ozs", bytes);
  EXPECT_TRUE(StyleEditorUtils::GetStyleInfoWithPath_info(ToWide(dir / "Search.ozs"), info));
  // Saving does not create the folder that is lacking; it reports false.
  EXPECT_FALSE(StyleEditorUtils::SaveStyleWithPath_style(ToWide(dir / "none" / "x.ozs"), style));
}

}  // namespace
