// The favourite styles in style menus and pop-ups, and the notifications that change them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/core/Application/ApplicationDefaults.h"
#include "app/styles/StyleMgrFactory.h"
#include "app/styles/Window/StyleMenus.h"
#include "app/testsupport/ScopedHome.h"
#include "formats/stylefile/StyleFile.h"
#include "formats/stylefile/StylePaths.h"
#include "foundation/Common/Preferences.h"
#include "pf/NotificationCenter.h"
#include "pf/test/TestRuntime.h"
#include "pf/ui/Menu.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/PopUpButton.h"

namespace fs = std::filesystem;
using Ovalith::StylePaths::ToWide;

namespace {

// Each test starts from four empty style files in a temporary home and records three
// notifications: names chosen, names sent for editing, and a count of favourites changes. The
// tests drive the code by posting notifications or calling menu actions, then compare these
// records.
class StyleMenusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(user());
    Ovalith::StylePaths::SetBuiltInFolder(ToWide(home.path() / "app" / "Styles"));
    Common::Preferences::strStylesFolder = ToWide(user());
    (void)Refloom::ApplicationUserDefaults();
    // The mixed case makes the expected order meaningful: a plain byte sort would put "annotated"
    // after "Chicago", while the menus must show annotated, APA 7th, Chicago, vancouver.
    for (const char* name : {"vancouver", "APA 7th", "Chicago", "annotated"})
      ASSERT_TRUE(Ovalith::StyleFile::SaveStyle(user() / (std::string(name) + ".ozs"),
                                                Ovalith::BibStyleRec{}));
    pf::NotificationCenter::defaultCenter().addObserver(
        observer.get(), "StyleSelectionChanged", pf::Value(),
        [this](const pf::Notification& n) { chosen.push_back(n.object().stringValue()); });
    pf::NotificationCenter::defaultCenter().addObserver(
        observer.get(), "EditSelectedStyle", pf::Value(),
        [this](const pf::Notification& n) { edited.push_back(n.object().stringValue()); });
    pf::NotificationCenter::defaultCenter().addObserver(
        observer.get(), "StyleFavoritesChanged", pf::Value(),
        [this](const pf::Notification&) { ++favoritesChanged; });
  }
  void TearDown() override {
    // The callbacks capture this fixture, so they must be gone before its members are destroyed.
    pf::NotificationCenter::defaultCenter().removeObserver(observer.get());
  }
  fs::path user() const { return home.path() / "Styles"; }
  static void Post(const char* name, pf::Value object = {}) {
    pf::NotificationCenter::defaultCenter().post(name, std::move(object));
  }
  // Gives the titles from index from onwards, with " *" after an item whose state is 1, so one
  // comparison covers order, content and check mark.
  static std::vector<std::string> Titles(const pf::Menu& menu, long from = 0) {
    std::vector<std::string> out;
    for (long i = from; i < menu.numberOfItems(); ++i) {
      const pf::MenuItem* item = menu.itemAtIndex(i);
      out.push_back(item->title().displayUtf8() + (item->state() == 1 ? " *" : ""));
    }
    return out;
  }

  // Declared first, so it is built before the other members and destroyed after them. The built-in
  // folder set in SetUp is kept in the current runtime.
  pf::test::TestRuntime runtime;
  apptest::ScopedHome home;
  pf::Ref<pf::Object> observer = pf::make<pf::Object>();
  std::vector<std::string> chosen, edited;
  int favoritesChanged = 0;
};

TEST_F(StyleMenusTest, FavouritesFillPopUpsAndTheStyleMenuSortedWithTheCurrentOneChecked) {
  StyleMgrFactory& manager = StyleMgrFactory::shared();
  // The list mixes a name with its extension, a bare name and a number. Only the two names count,
  // and the extension is dropped, as the pop-up titles below show.
  Post("UpdateStyleFavorites", pf::Value(pf::Value::Array{pf::Value("vancouver.ozs"),
                                                          pf::Value("APA 7th"), pf::Value(42)}));
  EXPECT_EQ(favoritesChanged, 1);
  Post("UpdateStyleFavorites", pf::Value("not a list"));  // ignored
  EXPECT_EQ(favoritesChanged, 1);
  Post("StyleSelectionChanged", pf::Value("Chicago"));  // a choice becomes a favourite
  Post("AddStyleFavorite", pf::Value("annotated"));
  Post("AddStyleFavorite", pf::Value("annotated"));  // once
  // Two from the list, then Chicago and annotated, make four; the number 42 or a second annotated
  // would make it five.
  EXPECT_EQ(manager.getFavorites().size(), 4u);
  // The favourites must also reach the user defaults, not just the manager's memory.
  const std::optional<pf::Value> stored =
      Refloom::ApplicationUserDefaults().objectForKey("favoriteStyles");
  ASSERT_TRUE(stored && stored->ifArray());
  EXPECT_EQ(stored->ifArray()->size(), 4u);

  // A pop-up keeps its leading items; the current style is selected.
  auto popup = pf::make<pf::PopUpButton>();
  popup->addItemsWithTitles(
      {pf::String(u"Output style:"), pf::String(u"Other"), pf::String(u"Old")});
  // Keeps the first two items and replaces the rest, so "Old" goes and the four favourites follow
  // "Other". Chicago is checked because it was the last style chosen.
  StyleMenus::populateStylePopup_leaving(*popup, 2);
  EXPECT_EQ(Titles(*popup->menu()),
            (std::vector<std::string>{"Output style:", "Other", "annotated", "APA 7th", "Chicago *",
                                      "vancouver"}));
  EXPECT_EQ(popup->titleOfSelectedItem().displayUtf8(), "Chicago");

  // Choosing from a pop-up: item 0 is not a style.
  chosen.clear();
  popup->selectItemAtIndex(0);
  StyleMenus::shared().doStyleMenu(popup.get());
  EXPECT_TRUE(chosen.empty());
  // Indexes 0 and 1 are the kept items and 2 is annotated, so 3 is APA 7th. Choosing it also makes
  // it the current style for the menu checks below.
  popup->selectItemAtIndex(3);
  StyleMenus::shared().doStyleMenu(popup.get());
  EXPECT_EQ(chosen, std::vector<std::string>{"APA 7th"});

  // The style menu: five fixed items, then the favourites, rebuilt when they change.
  auto menu = pf::make<pf::Menu>();
  auto edit = pf::make<pf::MenuItem>(pf::String(u"Edit"), StyleMenus::kRecentStyleDoc);
  menu->addItem(edit);
  for (const char16_t* fixed : {u"New Style", u"Open Style...", u"Open Style Manager", u"-"})
    menu->addItem(pf::make<pf::MenuItem>(pf::String(fixed)));
  // Validating the edit item is what rebuilds the favourites behind the fixed items, so the titles
  // are read only after this call.
  EXPECT_TRUE(StyleMenus::shared().validateMenuItem(*edit));
  EXPECT_EQ(Titles(*menu, StyleMenus::kFixedItems),
            (std::vector<std::string>{"annotated", "APA 7th *", "Chicago", "vancouver"}));
  // Validation also puts the current style's name into the edit item's title.
  EXPECT_NE(edit->title().displayUtf8().find("APA 7th"), std::string::npos);
  Post("RemoveStyleFavorite", pf::Value("vancouver"));
  Post("RemoveStyleFavorite");  // nothing without a name
  EXPECT_TRUE(StyleMenus::shared().validateMenuItem(*edit));
  EXPECT_EQ(Titles(*menu, StyleMenus::kFixedItems),
            (std::vector<std::string>{"annotated", "APA 7th *", "Chicago"}));
  // The total is 5 + 3 = 8, which shows that the second validation replaced the old favourites and
  // did not append to them.
  EXPECT_EQ(menu->numberOfItems(), StyleMenus::kFixedItems + 3);

  // A favourite item chooses its style; the edit item edits the current one.
  chosen.clear();
  // The first index after the fixed items is annotated, the first favourite in sorted order.
  StyleMenus::shared().favoriteStyleDoc(menu->itemAtIndex(StyleMenus::kFixedItems));
  EXPECT_EQ(chosen, std::vector<std::string>{"annotated"});
  // The previous choice made annotated current, so that name is sent for editing. The action works
  // without a sender.
  StyleMenus::shared().recentStyleDoc(nullptr);
  EXPECT_EQ(edited, std::vector<std::string>{"annotated"});
}

// No style has been chosen here, so validation refuses the edit item and calling its action
// directly posts nothing.
TEST_F(StyleMenusTest, WithoutACurrentStyleTheEditItemIsDisabled) {
  auto menu = pf::make<pf::Menu>();
  auto edit = pf::make<pf::MenuItem>(pf::String(u"Edit"), StyleMenus::kRecentStyleDoc);
  menu->addItem(edit);
  EXPECT_FALSE(StyleMenus::shared().validateMenuItem(*edit));
  StyleMenus::shared().recentStyleDoc(nullptr);
  EXPECT_TRUE(edited.empty());
  // An item with some other action is left enabled, even without a current style.
  pf::MenuItem other(pf::String(u"Other"), pf::Selector("other:"));
  EXPECT_TRUE(StyleMenus::shared().validateMenuItem(other));
  // A full path is cut to its file name, and an extension already there is not added twice.
  EXPECT_EQ(StyleMgrFactory::AppendExtension(pf::String(u"/x/Styles/Mine.ozs")).displayUtf8(),
            "Mine.ozs");
}

}  // namespace
