// The Online Search set of a library window as the program assembles it, over a real
// library and a catalogue target on loopback: the favourite connections become groups
// (a connection no longer a favourite loses its group), a search typed into the panel with
// an online group shown runs against the connection, the retrieved references show in the
// list and copy into the library, and closing asks before the retrieved references go; a
// tab that shows an online group comes back when the library is opened again.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "HVServices/FieldIds.h"
#include "HVServices/IDatabase.h"
#include "HVServices/IDatabaseService.h"
#include "HVServices/IString.h"
#include "HVServices/IWideString.h"
#include "HVServices/RefTypeIds.h"
#include "Refloom/IConnectionService.h"
#include "Refloom/IFilter.h"
#include "Refloom/IParsedRecord.h"
#include "Refloom/IRecordParser.h"
#include "app/content/Window/ContentManagerConntroller.h"
#include "app/content/Window/ContentManagerFactory.h"
#include "app/content/Window/Editors/ConnectionEditorPages.h"
#include "app/content/Window/Editors/ContentEditorDocument.h"
#include "app/content/Window/Editors/OZFilterEditorController.h"
#include "app/core/Controllers/MenuIds.h"
#include "app/core/Services/EngineServices.h"
#include "app/groups/COnlineSearchGroupController.h"
#include "app/groups/COnlineSearchGroupSet.h"
#include "app/library/Window/Dialogs/OZConfirmRemoteController.h"
#include "app/library/Window/Document/LibraryDocument.h"
#include "app/library/Window/Groups/GroupsPaneController.h"
#include "app/library/Window/List/LibraryRecordList.h"
#include "app/library/Window/List/OZSearchControllerVendor.h"
#include "app/library/Window/List/SearchTableController.h"
#include "app/library/controllers/CLibraryController.h"
#include "app/program/ApplicationAssembly.h"
#include "app/program/SampleLibrary.h"
#include "app/program/tests/ProgramTestSupport.h"
#include "app/search/COnlineSearchMgr.h"
#include "engine/testsupport/Z3950TestTarget.h"
#include "foundation/Common/Preferences.h"
#include "pf/NotificationCenter.h"
#include "pf/test/MemoryKeychain.h"
#include "pf/test/ScriptedUserAgent.h"
#include "pf/test/TempDir.h"
#include "pf/test/TestRuntime.h"
#include "pf/ui/Button.h"
#include "pf/ui/DocumentController.h"
#include "pf/ui/TextField.h"
#include "pf/ui/Window.h"

namespace {

namespace fs = std::filesystem;
using engine_test::Z3950TestTarget;
using pf::test::Ask;

class OnlineSearchGroups : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(apptest::LoadRealEngine());
    Refloom::AssembleApplication();
    setup = Refloom::MakeApplication();
    ASSERT_TRUE(setup.application);
    setup.application->finishLaunching();
    fs::create_directories(home.path() / "Connections");
    ASSERT_EQ(GetConnectionService()->SetFolder((home.path() / "Connections").wstring().c_str()),
              0);
    ASSERT_EQ(GetConnectionService()->ClearFavorites(), 0);
  }
  void TearDown() override {
    (void)GetConnectionService()->ClearFavorites();
    if (setup.application && !setup.application->isTerminated()) setup.application->terminate();
  }
  // A favourite connection to a target on loopback.
  void favourite(const std::wstring& name, std::uint16_t port) {
    Ovalith::CBasePtr<Refloom::IFilter> connection;
    ASSERT_EQ(GetConnectionService()->CreateNew(name.c_str(), connection.Out()), 0);
    (void)connection->SetParam(56, 0, L"127.0.0.1");
    (void)connection->SetParam(58, 0, std::to_wstring(port).c_str());
    (void)connection->SetParam(63, 0, L"USMARC");
    const std::wstring path = (home.path() / "Connections" / (name + L".ozz")).wstring();
    ASSERT_EQ(GetConnectionService()->SaveFile(connection.get(), path.c_str(), true), 0);
    ASSERT_EQ(GetConnectionService()->AddFavorite(name.c_str()), 0);
  }
  std::vector<std::wstring> rows(COnlineSearchGroupSet& set) {
    std::vector<std::wstring> labels;
    for (std::int64_t row = 0; row + 1 < set.GetCount(); ++row) {
      std::wstring label;
      EXPECT_TRUE(set.GetLabel(row, label));
      labels.push_back(label);
    }
    return labels;
  }

  apptest::ScopedHome home;
  pf::test::TestRuntime runtime;
  Refloom::ApplicationSetup setup;
};

std::vector<Z3950TestTarget::Record> driftCatalogue(int count) {
  std::vector<Z3950TestTarget::Record> out;
  for (int i = 1; i <= count; ++i)
    out.push_back({"1.2.840.10003.5.10",
                   Z3950TestTarget::marc("     nam a22     Ka 4500",
                                         {{"245", "10", {{'a', "Drift " + std::to_string(i)}}, ""},
                                          {"100", "1 ", {{'a', "Vale, Oona"}}, ""}})});
  return out;
}

// A connection edited in its editor, opened from the connection manager's Edit, pointed at
// another catalogue with a user and a password to log in with: the next search of its group
// goes there and logs in, though the group searched the first catalogue before. The password
// is kept in the keychain, and the file names none.
TEST_F(OnlineSearchGroups, AConnectionEditedInItsEditorServesTheNextSearchOfItsGroup) {
  pf::test::MemoryKeychain::Installed keychain;
  Z3950TestTarget first, second;
  first.setRecords(driftCatalogue(3));
  std::vector<Z3950TestTarget::Record> tides;
  for (int i = 1; i <= 2; ++i)
    tides.push_back({"1.2.840.10003.5.10",
                     Z3950TestTarget::marc("     nam a22     Ka 4500",
                                           {{"245", "10", {{'a', "Tide " + std::to_string(i)}}, ""},
                                            {"100", "1 ", {{'a', "Ibarra, Lucia"}}, ""}})});
  second.setRecords(tides);
  favourite(L"Loopback Catalogue", first.port());
  const fs::path path = home.path() / "Edited.ozk";
  std::string error;
  ASSERT_GT(Refloom::MakeSampleLibrary(path, error), 0) << error;
  pf::test::ScriptedUserAgent agent;
  pf::Ref<pf::Document> doc =
      pf::DocumentController::shared().openDocumentWithContentsOfFile_display(
          pf::String::literal(path.string()), true);
  auto* library = dynamic_cast<LibraryDocument*>(doc.get());
  ASSERT_TRUE(library && library->libraryRecordList());
  auto* groups = dynamic_cast<COnlineSearchGroupController*>(library->getGroupController());
  ASSERT_TRUE(groups && groups->OnlineSet());
  ASSERT_TRUE(groups->Click(COnlineSearchGroupController::kOnlinePart, 0, false));
  LibraryRecordList& list = *library->libraryRecordList();
  OZSearchControllerVendor* vendor = list.getSearchControllerVendor();
  ASSERT_TRUE(vendor);
  const auto search = [&](const wchar_t* word) {
    Common::SearchSpec spec;
    spec.terms.resize(1);
    spec.terms[0].fieldName = L"Title";
    spec.terms[0].value = word;
    agent.expect(Ask::modalWindow(OZConfirmRemoteController::kNibName)).click("OK");
    EXPECT_TRUE(vendor->search(spec));
    for (int pass = 0; COnlineSearchMgr::GetInstance().ConnectionCount() > 0 && pass < 200; ++pass)
      COnlineSearchMgr::GetInstance().ServiceRemoteConnections();
  };
  search(L"drift");
  ASSERT_EQ(list.numberOfRows(), 3);
  EXPECT_EQ(list.cellAt(0, HVServices::Fields::kTitle).text.rfind(L"Drift ", 0), 0u);
  EXPECT_TRUE(first.lastLogin().empty());

  // Tools > Open Connection Manager, the connection selected, and Edit.
  ASSERT_TRUE(Common::Preferences::strConnectionsFolder =
                  (home.path() / "Connections").wstring().c_str());
  ASSERT_TRUE(ContentManagerFactory::shared().performAction(pf::Selector("showConnectionManager:"),
                                                            pf::Value()));
  ContentManagerConntroller* manager =
      ContentManagerFactory::shared().manager(ContentDataMode::kConnections);
  ASSERT_TRUE(manager);
  manager->selectItems({L"Loopback Catalogue"});
  ASSERT_TRUE(manager->editButton()->isEnabled());
  manager->editButton()->performClick(nullptr);
  ConnectionEditorDocument* editor = nullptr;
  for (const auto& open : pf::DocumentController::shared().documents())
    if (auto* c = dynamic_cast<ConnectionEditorDocument*>(open.get())) editor = c;
  ASSERT_TRUE(editor);
  auto& controller = dynamic_cast<OZFilterEditorController&>(*editor->windowControllers().front());
  ASSERT_TRUE(controller.selectPage(1));
  auto& settings = dynamic_cast<ConnectionSettingsPage&>(*controller.currentPanel());
  settings.m_strRemotePort->userReplaceText(
      pf::String::fromUtf8(std::to_string(second.port())).value());
  settings.m_userIdCheck->performClick(nullptr);
  settings.m_strRemoteIdAuthenticationUserId->userReplaceText(u"reader");
  settings.m_passwordCheck->performClick(nullptr);
  settings.m_strRemoteIdAuthenticationPassword->userReplaceText(u"brackish-3");
  editor->save(nullptr);
  EXPECT_FALSE(editor->isDocumentEdited());
  const fs::path file = home.path() / "Connections" / "Loopback Catalogue.ozz";
  EXPECT_EQ(pf::test::readFile(file).find("brackish"), std::string::npos);
  EXPECT_EQ(keychain->itemCount(), 1u);
  editor->close();

  // The group's next search: the second catalogue, logged in, with no question asked.
  search(L"tide");
  ASSERT_EQ(list.numberOfRows(), 2);
  EXPECT_EQ(list.cellAt(0, HVServices::Fields::kTitle).text.rfind(L"Tide ", 0), 0u);
  EXPECT_EQ(second.lastLogin(), (std::vector<std::string>{"reader", "brackish-3"}));
  agent.allowAlways(Ask::alert());
  library->close();
}

TEST_F(OnlineSearchGroups, APanelSearchFillsTheOnlineGroupAndItsReferencesCopyIntoTheLibrary) {
  Z3950TestTarget target;
  target.setRecords(driftCatalogue(40));
  favourite(L"Loopback Catalogue", target.port());
  favourite(L"Retired Catalogue", target.port());
  const fs::path path = home.path() / "Online.ozk";
  std::string error;
  const std::int64_t inLibrary = Refloom::MakeSampleLibrary(path, error);
  ASSERT_GT(inLibrary, 0) << error;
  pf::test::ScriptedUserAgent agent;
  pf::Ref<pf::Document> doc =
      pf::DocumentController::shared().openDocumentWithContentsOfFile_display(
          pf::String::literal(path.string()), true);
  auto* library = dynamic_cast<LibraryDocument*>(doc.get());
  ASSERT_TRUE(library && library->libraryRecordList());
  auto* groups = dynamic_cast<COnlineSearchGroupController*>(library->getGroupController());
  ASSERT_TRUE(groups && groups->OnlineSet());
  COnlineSearchGroupSet& set = *groups->OnlineSet();
  EXPECT_EQ(rows(set),
            (std::vector<std::wstring>{L"Loopback Catalogue", L"Retired Catalogue", L"more..."}));

  // A connection that stops being a favourite elsewhere loses its group.
  ASSERT_EQ(GetConnectionService()->RemoveFavorite(L"Retired Catalogue"), 0);
  pf::NotificationCenter::defaultCenter().post("ConnectionFavoritesChanged", pf::Value());
  EXPECT_EQ(rows(set), (std::vector<std::wstring>{L"Loopback Catalogue", L"more..."}));

  // "more..." opens the connection picker: the connection chosen there is a favourite and
  // an online group again.
  ASSERT_TRUE(Common::Preferences::strConnectionsFolder =
                  (home.path() / "Connections").wstring().c_str());
  agent.expect(Ask::modalWindow(ContentManagerConntroller::kNibName).title("Choose a Connection"))
      .during([] {
        pf::Window* w = pf::Application::shared().modalWindow();
        auto* picker =
            w ? dynamic_cast<ContentManagerConntroller*>(w->windowController()) : nullptr;
        ASSERT_TRUE(picker);
        picker->selectItems({L"Retired Catalogue"});
      })
      .click("Choose");
  EXPECT_TRUE(groups->Click(COnlineSearchGroupController::kOnlinePart, 1, false));
  EXPECT_EQ(rows(set),
            (std::vector<std::wstring>{L"Loopback Catalogue", L"Retired Catalogue", L"more..."}));

  // The online group of the connection chosen through "more..." shown, the panel searches
  // that connection's target.
  ASSERT_TRUE(groups->Click(COnlineSearchGroupController::kOnlinePart, 1, false));
  LibraryRecordList& list = *library->libraryRecordList();
  OZSearchControllerVendor* vendor = list.getSearchControllerVendor();
  ASSERT_TRUE(vendor);
  EXPECT_EQ(vendor->getSearchOptionsMode(), Controller::kOnlineOptions);
  EXPECT_EQ(list.numberOfRows(), 0);
  Common::SearchSpec spec;
  spec.terms.resize(1);
  spec.terms[0].fieldName = L"Title";
  spec.terms[0].value = L"drift";
  agent.expect(Ask::modalWindow(OZConfirmRemoteController::kNibName))
      .during([&] {
        pf::Window* w = pf::Application::shared().modalWindow();
        ASSERT_TRUE(w);
        for (const auto& view : w->contentView()->subviews())
          if (view->identifier() == "through")
            dynamic_cast<pf::TextField*>(view.get())->setStringValue(pf::String(u"30"));
      })
      .click("OK");
  ASSERT_TRUE(vendor->search(spec));
  for (int pass = 0; COnlineSearchMgr::GetInstance().ConnectionCount() > 0 && pass < 200; ++pass)
    COnlineSearchMgr::GetInstance().ServiceRemoteConnections();
  ASSERT_EQ(list.numberOfRows(), 30);
  EXPECT_EQ(list.cellAt(0, HVServices::Fields::kTitle).text.rfind(L"Drift ", 0), 0u);
  EXPECT_EQ(set.GetSubPartProperty(1, Controller::GroupRowProperty::kReferenceCount, 0), 30);

  // Copied into the library: the library holds them, the temporary library still too.
  std::vector<std::int64_t> all(30);
  for (std::int64_t i = 0; i < 30; ++i)
    all[static_cast<std::size_t>(i)] = i;
  list.selectRows(all);
  std::wstring title;
  std::int64_t kind = 0;
  ASSERT_TRUE(library->libraryController()->IsMenuEnabled(Controller::MenuId::kCopyToLocalLibrary,
                                                          false, title, kind));
  library->libraryController()->Menu(Controller::MenuId::kCopyToLocalLibrary, false);
  EXPECT_EQ(library->getRecordCount(), inLibrary + 30);

  // Closing asks before the retrieved references go; Cancel keeps the library open.
  const fs::path temporary = groups->TemporaryFolder();
  ASSERT_TRUE(fs::exists(temporary));
  EXPECT_EQ(fs::status(temporary).permissions() & fs::perms::all, fs::perms::owner_all);
  agent.expect(Ask::alert()).click("Cancel");
  EXPECT_FALSE(library->canCloseLibraryDocument());
  agent.expect(Ask::alert()).click("OK");
  EXPECT_TRUE(library->canCloseLibraryDocument());
  library->close();
  doc = nullptr;
  EXPECT_FALSE(fs::exists(temporary));
}

// Find Reference Updates from the library window: the command wants a selected reference,
// the one record the source finds is reviewed in the two-reference dialog, the merge the
// user chose is saved into the library, and the run ends with its notice.
TEST_F(OnlineSearchGroups, FoundReferenceUpdatesAreReviewedAndSavedIntoTheLibrary) {
  Z3950TestTarget target;
  target.setRecords(
      {{"1.2.840.10003.5.10",
        Z3950TestTarget::marc("     nab a22     Ka 4500",
                              {{"100", "1 ", {{'a', "Vale, Oona"}}, ""},
                               {"245", "10", {{'a', "Drift of the outer shelf"}}, ""},
                               {"300", "  ", {{'a', "101-118"}}, ""},
                               {"024", "7 ", {{'a', "10.5555/drift.2020"}, {'2', "doi"}}, ""},
                               {"500", "  ", {{'a', "Catalogue note"}}, ""}})}});
  for (const wchar_t* name :
       {L"PubMed (NLM)", L"Veltrix Core Collection (Strandwell)", L"CrossRef"}) {
    Ovalith::CBasePtr<Refloom::IFilter> connection;
    ASSERT_EQ(GetConnectionService()->CreateNew(name, connection.Out()), 0);
    (void)connection->SetParam(56, 0, L"127.0.0.1");
    (void)connection->SetParam(58, 0, std::to_wstring(target.port()).c_str());
    (void)connection->SetParam(63, 0, L"USMARC");
    const fs::path file = home.path() / "Connections" / (std::wstring(name) + L".ozz");
    ASSERT_EQ(GetConnectionService()->SaveFile(connection.get(), file.wstring().c_str(), true), 0);
  }
  // A journal article without its DOI and pages, with a note of its own.
  const fs::path path = home.path() / "Updates.ozk";
  std::string key;
  {
    Ovalith::CBasePtr<HVServices::IDatabase> made;
    ASSERT_EQ(GetDatabaseService()->CreateDatabase(path.string().c_str(), 0, made.Out()), 0);
    Ovalith::CBasePtr<Refloom::IParsedRecord> record;
    ASSERT_EQ(GetRecordParser()->NewRecord(made.get(), record.Out()), 0);
    ASSERT_EQ(record->SetReferenceType(HVServices::RefTypes::kJournalArticle), 0);
    for (auto [field, text] : {std::pair{HVServices::Fields::kAuthor, L"Vale, Oona"},
                               {HVServices::Fields::kYear, L"2020"},
                               {HVServices::Fields::kTitle, L"Drift of the outer shelf"},
                               {HVServices::Fields::kNotes, L"My note"}}) {
      ASSERT_EQ(record->BeginField(field), 0);
      ASSERT_EQ(record->AddFieldText(field, text, {}), 0);
      ASSERT_EQ(record->EndField(field), 0);
    }
    Ovalith::CBasePtr<HVServices::IString> saved;
    ASSERT_EQ(record->Save(0, saved.Out()), 0);
    ASSERT_EQ(made->Close(), 0);
  }
  pf::test::ScriptedUserAgent agent;
  pf::Ref<pf::Document> doc =
      pf::DocumentController::shared().openDocumentWithContentsOfFile_display(
          pf::String::literal(path.string()), true);
  auto* library = dynamic_cast<LibraryDocument*>(doc.get());
  ASSERT_TRUE(library && library->libraryRecordList());
  LibraryRecordList& list = *library->libraryRecordList();
  auto& controller = *library->libraryController();
  std::wstring title;
  std::int64_t kind = 0;
  list.selectRows({});
  EXPECT_FALSE(controller.IsMenuEnabled(Controller::MenuId::kRecordUpdate, false, title, kind));
  ASSERT_EQ(list.numberOfRows(), 1);
  // A key names the library as it is open now.
  key = list.recordIDAtRow(0);
  list.selectRows({0});
  ASSERT_TRUE(controller.IsMenuEnabled(Controller::MenuId::kRecordUpdate, false, title, kind));

  // The last reference of the run: Update Empty Fields saves at once.
  agent.expect(Ask::modalWindow("RecordUpdateDialog")).click("Update Empty Fields");
  agent.expect(Ask::alert().message("All selected references are up to date.")).click("OK");
  controller.Menu(Controller::MenuId::kRecordUpdate, false);
  Ovalith::CBasePtr<Refloom::IParsedRecord> stored;
  ASSERT_EQ(GetRecordParser()->OpenRecord(library->getDatabase().get(), key.c_str(), stored.Out()),
            0);
  const auto text = [&](HVServices::FieldID field) {
    Ovalith::CBasePtr<HVServices::IWideString> value;
    return stored->GetFieldText(field, value.Out()) == 0 && value ? std::wstring(value->c_str())
                                                                  : std::wstring(L"?");
  };
  EXPECT_EQ(text(HVServices::Fields::kDoi), L"10.5555/drift.2020");
  EXPECT_EQ(text(HVServices::Fields::kPages), L"101-118");
  EXPECT_EQ(text(HVServices::Fields::kNotes), L"My note");
  library->close();
}

// A tab that shows the online group of a connection named with one letter shows it again
// when the library is opened again, although the group itself is made afresh.
// References retrieved into the online group shown keep the list's last row in view while
// the reader is at its end; the search's end gives the search table its buttons back.
TEST_F(OnlineSearchGroups, RetrievedReferencesKeepTheLastRowInViewAndTheEndFreesTheSearch) {
  Z3950TestTarget target;
  target.setRecords(driftCatalogue(80));
  favourite(L"Loopback Catalogue", target.port());
  const fs::path path = home.path() / "Following.ozk";
  std::string error;
  ASSERT_GT(Refloom::MakeSampleLibrary(path, error), 0) << error;
  pf::test::ScriptedUserAgent agent;
  pf::Ref<pf::Document> doc =
      pf::DocumentController::shared().openDocumentWithContentsOfFile_display(
          pf::String::literal(path.string()), true);
  auto* library = dynamic_cast<LibraryDocument*>(doc.get());
  ASSERT_TRUE(library && library->libraryRecordList() && library->windowForSheet());
  auto* groups = dynamic_cast<COnlineSearchGroupController*>(library->getGroupController());
  ASSERT_TRUE(groups && groups->OnlineSet());
  ASSERT_TRUE(groups->Click(COnlineSearchGroupController::kOnlinePart, 0, false));
  LibraryRecordList& list = *library->libraryRecordList();
  OZSearchControllerVendor* vendor = list.getSearchControllerVendor();
  ASSERT_TRUE(vendor);
  // The empty group's list is at its end: nothing lies below what it shows.
  ASSERT_TRUE(list.isLastRowVisible());
  Common::SearchSpec spec;
  spec.terms.resize(1);
  spec.terms[0].fieldName = L"Title";
  spec.terms[0].value = L"drift";
  agent.expect(Ask::modalWindow(OZConfirmRemoteController::kNibName))
      .during([&] {
        pf::Window* w = pf::Application::shared().modalWindow();
        ASSERT_TRUE(w);
        for (const auto& view : w->contentView()->subviews())
          if (view->identifier() == "through")
            dynamic_cast<pf::TextField*>(view.get())->setStringValue(pf::String(u"80"));
      })
      .click("OK");
  // Typed into the search table and started with its button.
  SearchTableController* table = list.searchTableController();
  ASSERT_TRUE(table && table->searchButton());
  table->refreshSearchTable(spec);
  ASSERT_TRUE(table->searchButton()->isEnabled());
  table->searchButton()->performClick(nullptr);
  ASSERT_GT(COnlineSearchMgr::GetInstance().ConnectionCount(), 0);
  EXPECT_FALSE(table->searchButton()->isEnabled()) << "a second search while one runs";
  std::int64_t arrivals = 0, shown = 0;
  for (int pass = 0; COnlineSearchMgr::GetInstance().ConnectionCount() > 0 && pass < 400; ++pass) {
    COnlineSearchMgr::GetInstance().ServiceRemoteConnections();
    if (list.numberOfRows() == shown) continue;
    shown = list.numberOfRows();
    ++arrivals;
    EXPECT_TRUE(list.isLastRowVisible()) << "after " << shown << " references";
  }
  ASSERT_EQ(list.numberOfRows(), 80);
  EXPECT_GE(arrivals, 1);
  // More references than the list shows at once: it followed them down.
  EXPECT_GT(list.visibleRows().first, 0);
  EXPECT_EQ(list.visibleRows().second, 80);
  EXPECT_TRUE(table->searchButton()->isEnabled());
  library->close();
}

TEST_F(OnlineSearchGroups, ATabShowingAnOnlineGroupWithAOneLetterNameIsRestored) {
  favourite(L"Z", 2100);
  const fs::path path = home.path() / "One Letter.ozk";
  std::string error;
  ASSERT_GT(Refloom::MakeSampleLibrary(path, error), 0) << error;
  pf::test::ScriptedUserAgent agent;
  for (int opening = 0; opening < 2; ++opening) {
    SCOPED_TRACE(opening == 0 ? "first opening" : "opened again");
    pf::Ref<pf::Document> doc =
        pf::DocumentController::shared().openDocumentWithContentsOfFile_display(
            pf::String::literal(path.string()), true);
    auto* library = dynamic_cast<LibraryDocument*>(doc.get());
    ASSERT_TRUE(library && library->libraryRecordList() && library->groupsViewController());
    auto* groups = dynamic_cast<COnlineSearchGroupController*>(library->getGroupController());
    ASSERT_TRUE(groups && groups->OnlineSet());
    COnlineSearchGroupSet& set = *groups->OnlineSet();
    ASSERT_EQ(rows(set), (std::vector<std::wstring>{L"Z", L"more..."}));
    std::string id;
    ASSERT_TRUE(set.get_group_id(0, id));
    LibraryRecordList& list = *library->libraryRecordList();
    if (opening == 0) {
      // The group's row chosen in the pane.
      GroupsPaneController& pane = *library->groupsViewController();
      long row = -1;
      for (long r = 0; r < pane.rowCount() && row < 0; ++r)
        if (pane.rowText(r) == L"Z" || pane.rowText(r).rfind(L"Z (", 0) == 0) row = r;
      ASSERT_GE(row, 0) << pane.dumpRows();
      pane.userSelectsRow(row);
    }
    EXPECT_EQ(list.tabInfo().strID, id);
    // Closed as its window is closed: the window keeps its tabs with the library.
    ASSERT_TRUE(library->windowForSheet());
    library->windowForSheet()->performClose(nullptr);
    ASSERT_TRUE(pf::DocumentController::shared().documents().empty());
  }
}

}  // namespace
