// The accessories of the Import and export panels: the request each import option makes,
// the favourite filters and a chosen connection in the option pop-up, the defaults kept
// between imports, the Import panel handing its request to the library document, and the
// export file type and style.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "HVServices/IWideString.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IConnectionService.h"
#include "Refloom/IFilter.h"
#include "Refloom/ImportTypes.h"
#include "app/content/Window/FilterDocumentFactory.h"
#include "app/core/Application/ApplicationDefaults.h"
#include "app/core/Services/EngineServices.h"
#include "app/library/Window/Dialogs/OZImportExportController.h"
#include "app/library/Window/Document/ReportException.h"
#include "app/library/Window/tests/DocumentTestSupport.h"
#include "foundation/Common/Preferences.h"
#include "pf/NotificationCenter.h"
#include "pf/TextConversion.h"
#include "pf/test/NibFault.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/PopUpButton.h"
#include "pf/ui/SavePanel.h"
#include "pf/ui/View.h"

namespace {

namespace fs = std::filesystem;
namespace T = Refloom::ImportType;
using documenttest::RecordingLibraryDocument;
using pf::test::Ask;

class ImportExportControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(apptest::LoadRealEngine());
    OZImportExportController::registerNibs(pf::NibRegistry::shared());
    filtersFolder = home.path() / "Filters";
    fs::create_directories(filtersFolder);
    ASSERT_TRUE(Common::Preferences::strFiltersFolder = filtersFolder.wstring().c_str());
  }
  pf::Ref<OZImportExportController> make() {
    auto controller = OZImportExportController::create();
    EXPECT_TRUE(controller);
    return controller;
  }
  void favorites(std::vector<std::string> names) {
    ASSERT_TRUE(
        Refloom::ApplicationUserDefaults()
            .setObject("favoriteFilters", pf::Value(pf::Value::Array(names.begin(), names.end())))
            .ok());
    FilterDocumentFactory::shared().initFavorites(true);
  }
  static std::vector<std::string> titles(pf::PopUpButton& popup) {
    std::vector<std::string> out;
    for (long i = 0; i < popup.numberOfItems(); ++i)
      out.push_back(popup.itemTitleAtIndex(i).utf8().value_or("?"));
    return out;
  }
  static void choose(pf::PopUpButton& popup, const char* title) {
    const long index = popup.indexOfItemWithTitle(pf::String::literal(title));
    ASSERT_GE(index, 0) << title;
    popup.chooseItemAtIndex(index);
  }
  void pick(const char* title, const char* name) {
    documenttest::ExpectContentPick(agent, title, name);
  }

  apptest::ScopedHome home;
  pf::test::TestRuntime runtime;
  pf::test::ScriptedUserAgent agent;
  fs::path filtersFolder;
};

TEST_F(ImportExportControllerTest, EachImportOptionMakesItsRequest) {
  ASSERT_TRUE(Common::Preferences::bFindFullTextInvokeAfterImport = true);
  auto c = make();
  ASSERT_TRUE(c);
  c->GetDefaults();
  struct Case {
    long index;
    std::int64_t type;
    bool folderGroups, fullText;
  };
  // PDF files and other libraries never start Find Full Text, whatever the preference.
  const Case cases[] = {{0, T::kRecordXml, false, false},    {1, T::kRecordXml, true, false},
                        {2, T::kOtherLibrary, false, false}, {3, T::kBibTeX, false, true},
                        {4, T::kRIS, false, true},           {5, T::kMedline, false, true},
                        {6, T::kCitationIndex, false, true}, {7, T::kRefer, false, true},
                        {8, T::kAnyFile, false, true},       {9, T::kRecordXmlFile, false, true}};
  c->duplicates()->selectItemAtIndex(2);
  for (const Case& k : cases) {
    c->importOptions()->selectItemAtIndex(k.index);
    const Controller::ImportSpec spec = c->getImportSpec();
    EXPECT_EQ(spec.importOption, k.type) << k.index;
    EXPECT_EQ(spec.createFolderGroups, k.folderGroups) << k.index;
    EXPECT_EQ(spec.findFullTextAfterImport, k.fullText) << k.index;
    EXPECT_TRUE(spec.includeSubfolders);
    EXPECT_EQ(spec.duplicates, 2);
    EXPECT_EQ(spec.filter, filtersFolder.wstring());
    EXPECT_EQ(spec.textTranslation, L"No Translation");
  }
  // The translations are the importer's, "No Translation" first.
  ASSERT_GT(c->textTranslation()->numberOfItems(), 3);
  EXPECT_EQ(titles(*c->textTranslation())[0], "No Translation");
  c->textTranslation()->selectItemWithTitle(pf::String(u"Western (Mac OS Roman)"));
  EXPECT_EQ(c->getImportSpec().textTranslation, L"Western (Mac OS Roman)");
}

TEST_F(ImportExportControllerTest, FavouriteFiltersAreOptionsAndAFilterNotFoundKeepsTheFolder) {
  // A favourite the engine no longer finds at launch is dropped; one whose file went away
  // after it is still offered, and importing with it keeps the folder.
  Ovalith::CBasePtr<Refloom::IFilter> made;
  ASSERT_EQ(GetFilterService()->CreateNew(L"Vanished", made.Out()), 0);
  const fs::path vanished = filtersFolder / "Vanished.ozf";
  ASSERT_EQ(GetFilterService()->SaveFile(made.get(), vanished.wstring().c_str(), true), 0);
  favorites({"RIS.ozf", "Vanished.ozf", "Never There.ozf"});
  EXPECT_EQ(FilterDocumentFactory::shared().getFavorites(),
            (std::vector<pf::String>{pf::String(u"RIS"), pf::String(u"Vanished")}));
  fs::remove(vanished);
  auto c = make();
  ASSERT_TRUE(c);
  c->GetDefaults();
  const std::vector<std::string> all = titles(*c->importOptions());
  ASSERT_EQ(all.size(), 16u);
  EXPECT_EQ(all[11], "Other Filters...");
  EXPECT_EQ(all[12], "RIS");
  EXPECT_EQ(all[13], "Vanished");
  EXPECT_EQ(all[15], "Use Connection File...");
  EXPECT_EQ(c->importOptions()->itemAtIndex(15)->tag(), OZImportExportController::kConnectionsTag);

  c->importOptions()->selectItemAtIndex(12);
  Controller::ImportSpec spec = c->getImportSpec();
  EXPECT_EQ(spec.importOption, T::kFilter);
  EXPECT_EQ(fs::path(spec.filter).filename(), "RIS.ozf");
  EXPECT_TRUE(fs::exists(spec.filter));

  c->importOptions()->selectItemAtIndex(13);
  spec = c->getImportSpec();
  EXPECT_EQ(spec.importOption, T::kFilter);
  EXPECT_EQ(spec.filter, filtersFolder.wstring());

  // A second validation puts the favourites in once, not twice.
  EXPECT_TRUE(c->validateMenuItem(*c->importOptions()->itemAtIndex(11)));
  EXPECT_EQ(titles(*c->importOptions()), all);
}

TEST_F(ImportExportControllerTest, PickersChooseAFilterOrAConnectionAndCancellingGoesBack) {
  favorites({"RIS"});
  ASSERT_TRUE(Refloom::ApplicationUserDefaults().setString("defaultImportOption", "BibTeX File"));
  auto c = make();
  ASSERT_TRUE(c);
  c->GetDefaults();
  EXPECT_EQ(c->importOptions()->titleOfSelectedItem().utf8(), "BibTeX File");

  // The filter picker lists the shipped filters too; the one chosen is the option now,
  // and makes the request.
  pick("Choose a Filter", "PubMed (NLM)");
  choose(*c->importOptions(), "Other Filters...");
  EXPECT_EQ(c->importOptions()->titleOfSelectedItem().utf8(), "PubMed (NLM)");
  EXPECT_EQ(fs::path(c->getImportSpec().filter).filename(), "PubMed (NLM).ozf");
  // Cancelled: the default option again (the request above saved "PubMed (NLM)").
  pick("Choose a Filter", nullptr);
  choose(*c->importOptions(), "Other Filters...");
  EXPECT_EQ(c->importOptions()->titleOfSelectedItem().utf8(), "PubMed (NLM)");

  // A connection chosen twice: only the last stays, as the last item.
  const fs::path connections = home.path() / "Connections";
  fs::create_directories(connections);
  ASSERT_TRUE(Common::Preferences::strConnectionsFolder = connections.wstring().c_str());
  for (const wchar_t* name : {L"Library of Congress", L"Another Catalogue"}) {
    Ovalith::CBasePtr<Refloom::IFilter> made;
    ASSERT_EQ(GetConnectionService()->CreateNew(name, made.Out()), 0);
    const std::wstring path = (connections / (std::wstring(name) + L".ozz")).wstring();
    ASSERT_EQ(GetConnectionService()->SaveFile(made.get(), path.c_str(), true), 0);
  }
  const long before = c->importOptions()->numberOfItems();
  for (const char* name : {"Library of Congress", "Another Catalogue"}) {
    pick("Choose a Connection", name);
    choose(*c->importOptions(), "Use Connection File...");
  }
  EXPECT_EQ(c->importOptions()->numberOfItems(), before + 1);
  EXPECT_EQ(titles(*c->importOptions()).back(), "Another Catalogue");
  EXPECT_EQ(c->importOptions()->titleOfSelectedItem().utf8(), "Another Catalogue");
  // The connection's file reads the records of the file imported.
  const Controller::ImportSpec spec = c->getImportSpec();
  EXPECT_EQ(spec.importOption, T::kFilter);
  EXPECT_EQ(fs::path(spec.filter), connections / "Another Catalogue.ozz");
  // One whose file went keeps the filters folder.
  fs::remove(connections / "Another Catalogue.ozz");
  EXPECT_EQ(c->getImportSpec().filter, filtersFolder.wstring());

  // Once the accessory is gone, picks reach nobody.
  c = nullptr;
  pf::NotificationCenter::defaultCenter().post("FilterSelectionChanged", pf::Value("RIS"));
}

TEST_F(ImportExportControllerTest, TheImportPanelHandsItsRequestToTheLibraryAndKeepsTheChoices) {
  const fs::path file = home.write("refs.ris", "TY  - JOUR\nTI  - One\nER  - \n");
  auto document = pf::make<RecordingLibraryDocument>();
  {
    auto c = make();
    ASSERT_TRUE(c);
    agent.expect(Ask::openPanel().title("Import"))
        .during([&] {
          c->importOptions()->selectItemAtIndex(4);
          c->duplicates()->selectItemAtIndex(1);
          c->textTranslation()->selectItemAtIndex(1);
        })
        .choose(file);
    c->doModal(document.get());
    ASSERT_EQ(document->imports.size(), 1u);
    EXPECT_EQ(document->imports[0].path, file.wstring());
    EXPECT_EQ(document->imports[0].importOption, T::kRIS);
    EXPECT_EQ(document->imports[0].duplicates, 1);

    agent.expect(Ask::openPanel()).cancel();
    c->doModal(document.get());
    EXPECT_EQ(document->imports.size(), 1u);
  }
  // A later panel starts from the choices made.
  auto next = make();
  ASSERT_TRUE(next);
  next->GetDefaults();
  EXPECT_EQ(next->importOptions()->indexOfSelectedItem(), 4);
  EXPECT_EQ(next->duplicates()->indexOfSelectedItem(), 1);
  EXPECT_EQ(next->textTranslation()->indexOfSelectedItem(), 1);

  // An option of that title no longer there leaves the views' own choice.
  ASSERT_TRUE(
      Refloom::ApplicationUserDefaults().setString("defaultImportOption", "Gone Filter").ok());
  auto fresh = make();
  fresh->GetDefaults();
  EXPECT_EQ(fresh->importOptions()->indexOfSelectedItem(), 8);
}

TEST_F(ImportExportControllerTest, TheExportAccessoryChoosesTheFileTypeAndTheStyle) {
  auto c = make();
  ASSERT_TRUE(c);
  auto panel = pf::make<pf::SavePanel>();
  panel->setAccessoryView(pf::Ref<pf::View>(c->exportAccessoryView()));
  choose(*c->saveFileAsType(), "HTML (htm)");
  EXPECT_EQ(panel->allowedFileTypes(), (std::vector<std::string>{"htm"}));
  choose(*c->saveFileAsType(), "XML (xml)");
  EXPECT_EQ(panel->allowedFileTypes(), (std::vector<std::string>{"xml"}));

  c->GetDefaultsForExport();
  // The style chooser opens the style picker; the style chosen there is the export's.
  ASSERT_NE(c->stylePopup()->itemAtIndex(0), nullptr);
  EXPECT_TRUE(c->stylePopup()->itemAtIndex(0)->isEnabled());
  pick("Choose a Style", "Numbered");
  c->stylePopup()->chooseItemAtIndex(0);
  EXPECT_EQ(agent.asked().size(), 1u);
  EXPECT_EQ(c->exportStyle().utf8(), "Numbered");
  // Chosen again: still one item of that title.
  pf::NotificationCenter::defaultCenter().post("StyleSelectionChanged", pf::Value("Numbered"));
  EXPECT_EQ(c->stylePopup()->menu()->indexOfItemWithTitle(pf::String(u"Numbered")),
            c->stylePopup()->numberOfItems() - 1);
  c->SetDefaultsForExport();
  EXPECT_EQ(Refloom::ApplicationUserDefaults().stringForKey("ExportStyle"), "Numbered");

  auto later = make();
  later->GetDefaultsForExport();
  pf::NotificationCenter::defaultCenter().post("StyleSelectionChanged", pf::Value("Numbered"));
  EXPECT_EQ(later->exportStyle().utf8(), "Numbered");
}

TEST_F(ImportExportControllerTest, AFailureIsToldInAnAlertTitledWithTheProduct) {
  // The message is UTF-8; bytes that are not still show, replaced, rather than nothing.
  agent.expect(Ask::alert().title("Refloom").message("Réseau indisponible : 50% lu")).reply(1);
  agent.expect(Ask::alert().title("Refloom").message("Fichier \xEF\xBF\xBD illisible")).reply(1);
  Controller::ReportException("Réseau indisponible : 50% lu");
  Controller::ReportException("Fichier \xFF illisible");
  ASSERT_EQ(agent.asked().size(), 2u);
  ASSERT_EQ(agent.asked()[0].buttons.size(), 1u);
  EXPECT_EQ(agent.asked()[0].buttons[0].title, "OK");
}

TEST_F(ImportExportControllerTest, WithoutItsViewsThereIsNoAccessory) {
  pf::test::NibFault fault(OZImportExportController::kNibName);
  EXPECT_FALSE(OZImportExportController::create());
}

}  // namespace
