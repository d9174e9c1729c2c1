// The filter and connection managers over the real engine: the user's and the shipped files
// listed once each, a mark clicked kept by the owner of the kind's favourites (the user
// defaults for filters, the engine for connections), Mark All on a narrowed list leaving
// the hidden files alone, and a folder the engine refuses keeping the manager shut.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "HVServices/IWideStringList.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IConnectionService.h"
#include "Refloom/IFilter.h"
#include "Refloom/IFilterService.h"
#include "app/content/Window/ContentManagerConntroller.h"
#include "app/content/Window/ContentManagerFactory.h"
#include "app/content/Window/FilterDocumentFactory.h"
#include "app/core/Application/ApplicationDefaults.h"
#include "app/core/Common/Text/LocalString.h"
#include "app/core/Services/EngineServices.h"
#include "app/library/Window/tests/DocumentTestSupport.h"
#include "foundation/Common/Preferences.h"
#include "pf/Event.h"
#include "pf/test/Ask.h"
#include "pf/ui/SearchField.h"
#include "pf/ui/TableView.h"

namespace {

namespace fs = std::filesystem;
using pf::test::Ask;

class ContentManagersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(apptest::LoadRealEngine());
    for (const char* kind : {"Filters", "Connections"})
      fs::create_directories(home.path() / kind);
    ASSERT_TRUE(Common::Preferences::strFiltersFolder =
                    (home.path() / "Filters").wstring().c_str());
    ASSERT_TRUE(Common::Preferences::strConnectionsFolder =
                    (home.path() / "Connections").wstring().c_str());
  }

  // A file of the kind saved in the user's folder through the engine.
  template <class Service>
  void save(Service* service, const wchar_t* name, const char* folder, const wchar_t* ext) {
    Ovalith::CBasePtr<Refloom::IFilter> made;
    ASSERT_EQ(service->CreateNew(name, made.Out()), 0);
    const fs::path file = home.path() / folder / (std::wstring(name) + ext);
    ASSERT_EQ(service->SaveFile(made.get(), file.wstring().c_str(), true), 0);
  }

  std::vector<std::string> shownNames(ContentManagerConntroller& manager) {
    std::vector<std::string> names;
    for (long row = 0; row < manager.dataSource().count(); ++row)
      names.push_back(pf::wideToUtf8Replacing(manager.dataSource().entryAt(row)->name));
    return names;
  }

  // A click on a row's favourite mark, as the table receives it.
  static void clickMark(ContentManagerConntroller& manager, const wchar_t* name) {
    pf::TableView& table = *manager.contentTableView();
    const long row = manager.dataSource().indexFromName(name);
    ASSERT_GE(row, 0);
    const pf::Rect cell = table.frameOfCellAtColumn_row(0, row);
    const pf::Point at =
        table.convertPointTo(pf::Point{cell.minX() + cell.width() / 2, cell.minY() + 2}, nullptr);
    pf::Event e;
    e.type = pf::EventType::LeftMouseDown;
    e.x = at.x;
    e.y = at.y;
    e.clickCount = 1;
    table.mouseDown(e);
  }

  apptest::ScopedHome home;
  pf::test::TestRuntime runtime;
  pf::test::ScriptedUserAgent agent;
};

TEST_F(ContentManagersTest, FilterMarksAreKeptInTheUserDefaultsAsTheyAreClicked) {
  save(GetFilterService(), L"Tidal Survey", "Filters", L".ozf");
  // A filter of the user's named like a shipped one hides it.
  save(GetFilterService(), L"RIS", "Filters", L".ozf");
  ContentManagerFactory::shared().showFilterManager(nullptr);
  ContentManagerConntroller* manager =
      ContentManagerFactory::shared().manager(ContentDataMode::kFilters);
  ASSERT_TRUE(manager);
  const std::vector<std::string> names = shownNames(*manager);
  EXPECT_EQ(std::count(names.begin(), names.end(), "RIS"), 1);
  for (const char* shipped : {"PubMed (NLM)", "Refer", "Tidal Survey"})
    EXPECT_NE(std::find(names.begin(), names.end(), shipped), names.end()) << shipped;
  const long ris = manager->dataSource().indexFromName(L"RIS");
  EXPECT_EQ(manager->dataSource().entryAt(ris)->fullPath,
            (home.path() / "Filters" / "RIS.ozf").wstring());

  clickMark(*manager, L"Tidal Survey");
  clickMark(*manager, L"PubMed (NLM)");
  EXPECT_EQ(Refloom::ApplicationUserDefaults().stringArrayForKey("favoriteFilters"),
            (std::vector<std::string>{"Tidal Survey.ozf", "PubMed (NLM).ozf"}));
  clickMark(*manager, L"Tidal Survey");
  EXPECT_EQ(Refloom::ApplicationUserDefaults().stringArrayForKey("favoriteFilters"),
            (std::vector<std::string>{"PubMed (NLM).ozf"}));

  // Shown again, the manager reads the marks back from their owner.
  ContentManagerFactory::shared().showFilterManager(nullptr);
  EXPECT_EQ(ContentManagerFactory::shared().manager(ContentDataMode::kFilters), manager);
  EXPECT_TRUE(manager->dataSource().isFavorite(L"PubMed (NLM)"));
  EXPECT_FALSE(manager->dataSource().isFavorite(L"Tidal Survey"));
  EXPECT_TRUE(agent.asked().empty());
}

TEST_F(ContentManagersTest, ConnectionMarksLiveInTheEngineAndMarkAllSparesWhatASearchHides) {
  for (const wchar_t* name : {L"Harbour Catalogue", L"Harbour Archive", L"Inland Library"})
    save(GetConnectionService(), name, "Connections", L".ozz");
  (void)GetConnectionService()->ClearFavorites();
  (void)GetConnectionService()->AddFavorite(L"Inland Library.ozz");
  ContentManagerFactory::shared().showConnectionManager(nullptr);
  ContentManagerConntroller* manager =
      ContentManagerFactory::shared().manager(ContentDataMode::kConnections);
  ASSERT_TRUE(manager);
  EXPECT_TRUE(manager->dataSource().isFavorite(L"Inland Library"));

  // The name search narrows the list; Mark All marks what shows, Unmark All unmarks it.
  manager->searchField()->setStringValue(pf::String(u"harbour"));
  manager->searchField()->performClick(nullptr);
  EXPECT_EQ(shownNames(*manager),
            (std::vector<std::string>{"Harbour Archive", "Harbour Catalogue"}));
  manager->OnMarkAllButton(nullptr);
  auto isFavourite = [](const wchar_t* file) {
    bool favourite = false;
    EXPECT_EQ(GetConnectionService()->IsFavorite(file, &favourite), 0);
    return favourite;
  };
  EXPECT_TRUE(isFavourite(L"Harbour Archive.ozz"));
  EXPECT_TRUE(isFavourite(L"Harbour Catalogue.ozz"));
  EXPECT_TRUE(isFavourite(L"Inland Library.ozz")) << "hidden by the search, left marked";
  manager->OnUnmarkAllButton(nullptr);
  EXPECT_FALSE(isFavourite(L"Harbour Archive.ozz"));
  EXPECT_TRUE(isFavourite(L"Inland Library.ozz"));
  clickMark(*manager, L"Harbour Catalogue");
  EXPECT_TRUE(isFavourite(L"Harbour Catalogue.ozz"));
  EXPECT_TRUE(agent.asked().empty());
}

TEST_F(ContentManagersTest, AFolderTheEngineRefusesKeepsItsManagerAndPickerShut) {
  // A file where the folder should be: it cannot be made, and the engine refuses it.
  const fs::path blocked = home.write("Not a folder", "text");
  ASSERT_TRUE(Common::Preferences::strConnectionsFolder = blocked.wstring().c_str());
  const std::string refused = Common::localized("ConnectionFolderInvalid").displayUtf8();
  agent.expect(Ask::alert().message(refused)).reply(1);
  agent.expect(Ask::alert().message(refused)).reply(1);
  ContentManagerFactory::shared().showConnectionManager(nullptr);
  ContentManagerFactory::shared().showConnectionPicker(nullptr);
  EXPECT_EQ(ContentManagerFactory::shared().manager(ContentDataMode::kConnections), nullptr);
  // At start-up the same check passes silently; a missing folder is made.
  EXPECT_FALSE(ContentManagerFactory::shared().SetConnectionFolder_on(false, false));
  ASSERT_TRUE(Common::Preferences::strConnectionsFolder =
                  (home.path() / "New" / "Connections").wstring().c_str());
  EXPECT_TRUE(ContentManagerFactory::shared().SetConnectionFolder_on(false, false));
  EXPECT_TRUE(fs::is_directory(home.path() / "New" / "Connections"));
  EXPECT_EQ(agent.asked().size(), 2u);
}

}  // namespace
