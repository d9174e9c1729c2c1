// The Export command of a library window's list: the save panel's file, the selection and
// the output style decide what is written.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "HVServices/FieldIds.h"
#include "app/core/Application/ApplicationDefaults.h"
#include "app/core/Records/OZRecord.h"
#include "app/library/Window/Dialogs/OZImportExportController.h"
#include "app/library/Window/Document/LibraryDocument.h"
#include "app/library/Window/List/LibraryRecordList.h"
#include "app/library/Window/tests/DocumentTestSupport.h"
#include "app/styles/CGlobalStyleSettings.h"
#include "app/styles/StyleMgrFactory.h"
#include "foundation/Common/Preferences.h"
#include "pf/test/Ask.h"
#include "pf/test/ScriptedUserAgent.h"
#include "pf/ui/Application.h"
#include "pf/ui/PopUpButton.h"
#include "pf/ui/SavePanel.h"

namespace {

using namespace documenttest;
using pf::test::Ask;
using F = HVServices::Fields;

// The file is read in binary so that the byte order mark and the CRLF line ends checked below
// arrive unchanged. A file that is not there gives an empty string, not an error.
std::string WholeFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Each test starts from an open library with two references, both shown in its list. The tests run
// the list's OnFileExport or an import panel over that library, with the panels answered by
// expectations queued beforehand.
class ExportCommandTest : public DocumentControllerTest {
 protected:
  void SetUp() override {
    DocumentControllerTest::SetUp();
    // The panel accessories are loaded from these nibs, and OZImportExportController::create()
    // gives null without them.
    OZImportExportController::registerNibs(pf::NibRegistry::shared());
    // The type has to be registered before open() below, since the cast to LibraryDocument relies
    // on the controller making that class for an .ozk file.
    dc->registerDocumentType({LibraryDocument::kTypeName, {"ozk"}, {"OZDB"}, [] {
                                return pf::Ref<pf::Document>(pf::make<LibraryDocument>());
                              }});
    doc = open(makeLibrary("Export.ozk"));
    ASSERT_TRUE(doc);
    library = dynamic_cast<LibraryDocument*>(doc.get());
    ASSERT_TRUE(library);
    // The two references differ in their title alone, so a title found in the output tells which
    // of them was written.
    for (const wchar_t* title : {L"Tidal flats of the north coast", L"Nitrate in groundwater"}) {
      OZRecord record;
      record.SetReferenceType(17);
      record.SetField(F::kAuthor, CStyledString(L"Okafor, Chidi"));
      record.SetField(F::kYear, CStyledString(L"2019"));
      record.SetField(F::kTitle, CStyledString(title));
      (void)library->writeRecord_record_updateTerms_permitPdfIndexProgressDlg("", &record, false,
                                                                              false);
    }
    Ovalith::CBasePtr<HVServices::IRecordList> all = library->GetRecordList();
    // The list is filled after both records are saved, so it has a row for each. The first is
    // selected here, and the export tests then set their own selection.
    list().displayRecordList_recordSelection_selectedRecordList(
        all.get(), LibraryRecordList::kSelectFirst, nullptr);
  }
  LibraryRecordList& list() { return *library->libraryRecordList(); }
  // Finds a row by its exact title, so that tests need not assume how the list is sorted. The
  // answer is -1 when no row has it.
  long rowOf(const std::wstring& title) {
    for (long row = 0; row < long(list().numberOfRows()); ++row)
      if (list().cellAt(row, F::kTitle).text == title) return row;
    return -1;
  }

  // This reference keeps the document alive; library below is a plain pointer to the same object
  // and is good only as long as doc is held.
  pf::Ref<pf::Document> doc;
  LibraryDocument* library = nullptr;
};

TEST_F(ExportCommandTest, TheSelectedReferencesAreWrittenInTheChosenStyleOnlyWhenThereIsOne) {
  const fs::path out = home.path() / "Selected.txt";
  list().selectRows({rowOf(L"Nitrate in groundwater")});

  // Without an output style in the panel (only its chooser), nothing is written.
  agent.expect(Ask::savePanel().title("Export File Name")).choose(out);
  // The answer to the panel is queued before the command runs, because the panel is up and
  // answered inside this call.
  list().OnFileExport(nullptr);
  EXPECT_FALSE(fs::exists(out));

  // With the style chosen before: the selected reference only, and the current style stays.
  StyleMgrFactory::shared().addToFavorites(pf::String(u"APA 7th"));
  // ExportStyle is the default that SetDefaultsForExport writes, so setting it here has the effect
  // of an earlier export made with this style.
  ASSERT_TRUE(Refloom::ApplicationUserDefaults().setString("ExportStyle", "APA 7th"));
  // Read before the export, to be compared afterwards: the export's style must not become the
  // application's current one.
  const std::wstring current = Ovalith::CGlobalStyleSettings::GetInstance().CurrentStyle();
  agent.expect(Ask::savePanel().title("Export File Name")).choose(out);
  list().OnFileExport(nullptr);
  const std::string written = WholeFile(out);
  EXPECT_NE(written.find("Nitrate in groundwater"), std::string::npos) << written;
  EXPECT_EQ(written.find("Tidal flats"), std::string::npos) << written;
  EXPECT_EQ(Ovalith::CGlobalStyleSettings::GetInstance().CurrentStyle(), current);
}

// Picks an item of the export panel's format pop-up while the panel is up.
void ChooseExportFormat(long item) {
  // This runs while the save panel is modal, which is the only time modalWindow() gives that
  // panel. A failed assertion leaves this function alone; the panel is still answered by its
  // script.
  auto* panel = dynamic_cast<pf::SavePanel*>(pf::Application::shared().modalWindow());
  ASSERT_NE(panel, nullptr);
  ASSERT_NE(panel->accessoryView(), nullptr);
  // The format pop-up is recognised by having an XML item, not by its place among the accessory's
  // views, so moving the controls does not disturb the tests.
  for (const auto& v : panel->accessoryView()->subviews())
    if (auto* popup = dynamic_cast<pf::PopUpButton*>(v.get()))
      if (popup->indexOfItemWithTitle(pf::String(u"XML (xml)")) >= 0) {
        // Choosing an item also changes the file types the panel allows, as
        // ImportExportControllerTest checks for HTML and XML.
        popup->chooseItemAtIndex(item);
        return;
      }
  FAIL() << "no format pop-up";
}

TEST_F(ExportCommandTest, EachFormatOfThePanelWritesItsOwnStream) {
  StyleMgrFactory::shared().addToFavorites(pf::String(u"APA 7th"));
  ASSERT_TRUE(Refloom::ApplicationUserDefaults().setString("ExportStyle", "APA 7th"));
  // Each row pairs an item index of the format pop-up with the exact bytes its file must begin and
  // end with. Plain text, for instance, begins with the three bytes of the UTF-8 byte order mark
  // and ends with a full stop and CRLF.
  const struct {
    long item;
    const char* file;
    std::string start;
    std::string end;
  } formats[] = {
      {0, "Out.txt", "\xEF\xBB\xBF", ".\r\n"},
      {1, "Out.rtf", "{\\rtf1\\ansi\\ansicpg1252\\deff", "\\par }}"},
      {2, "Out.htm", "<html>\r\n<head>\r\n<title>Title</title>\r\n", "</body>\r\n</html>\r\n"},
      {3, "Out.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\" ?><xml><records><record>",
       "</record></records></xml>"},
  };
  list().selectRows({0, 1});
  for (const auto& f : formats) {
    // A file name of its own for each format keeps one round from reading what an earlier round
    // wrote.
    const fs::path out = home.path() / f.file;
    agent.expect(Ask::savePanel().title("Export File Name"))
        .during([&f] { ChooseExportFormat(f.item); })
        .choose(out);
    list().OnFileExport(nullptr);
    const std::string written = WholeFile(out);
    // With a start position of 0, rfind can match only at the very beginning: it gives 0 when the
    // file starts with the text and npos otherwise.
    EXPECT_EQ(written.rfind(f.start, 0), 0u) << f.file << "\n" << written;
    // The subtraction below is unsigned. The XML ending has 25 characters, so for a file of 10
    // bytes it would wrap round to a huge offset and substr would throw; the assertion stops the
    // test first.
    ASSERT_GE(written.size(), f.end.size()) << f.file;
    EXPECT_EQ(written.substr(written.size() - f.end.size()), f.end) << f.file << "\n" << written;
    for (const char* title : {"Tidal flats of the north coast", "Nitrate in groundwater"})
      EXPECT_NE(written.find(title), std::string::npos) << f.file << "\n" << written;
  }
}

// The import panel's "Other Filters...": the filter picker opens over the panel, the filter
// chosen reads the file, and its references join the library.
TEST_F(ExportCommandTest, AFilterChosenThroughOtherFiltersImportsTheFile) {
  const fs::path folder = home.path() / "Filters";
  fs::create_directories(folder);
  // The single = is an assignment: it sets the preference, and the assertion tests what the
  // assignment returns. The same form sets the connections folder in the next test.
  ASSERT_TRUE(Common::Preferences::strFiltersFolder = folder.wstring().c_str());
  // One RIS record, opened by TY and closed by ER, which is why the count is expected to grow by
  // exactly one.
  const fs::path file = home.write("Harbour.txt",
                                   "TY  - JOUR\nAU  - Lindqvist, Maren\nTI  - Harbour silt\nPY  - "
                                   "2018\nER  - \n");
  Ovalith::CBasePtr<HVServices::IDatabase> db = library->getDatabase();
  const std::int64_t before = db->GetRecordCount();
  // The test makes the controller itself instead of going through a command, so that the lambda
  // below can reach its option pop-up.
  auto panel = OZImportExportController::create();
  ASSERT_TRUE(panel);
  // Two questions are scripted in the order they come up: the Import panel here, then the filter
  // picker that choosing "Other Filters..." opens while the panel is still up.
  agent.expect(Ask::openPanel().title("Import"))
      .during([&] {
        pf::PopUpButton& options = *panel->importOptions();
        options.chooseItemAtIndex(options.indexOfItemWithTitle(pf::String(u"Other Filters...")));
        // The picker has been answered by the time chooseItemAtIndex returns, so the filter picked
        // is already the selected option.
        EXPECT_EQ(options.titleOfSelectedItem().displayUtf8(), "RIS");
      })
      .choose(file);
  documenttest::ExpectContentPick(agent, "Choose a Filter", "RIS");
  panel->doModal(library);
  // The records need not be in the library when doModal returns, so the driver runs until the
  // count has grown or the limit is reached.
  ASSERT_TRUE(runtime.driver().runUntil([&] { return db->GetRecordCount() == before + 1; }, 30));
  // Nothing left pending means that both the panel and the picker were really asked for.
  EXPECT_EQ(agent.pending(), 0u);
}

TEST_F(ExportCommandTest, AConnectionChosenThroughUseConnectionFileReadsTheFileWithItsRules) {
  // A connection whose record rules are the RIS filter's: a file of such records imports
  // through it as through the filter.
  const fs::path folder = home.path() / "Connections";
  fs::create_directories(folder);
  ASSERT_TRUE(Common::Preferences::strConnectionsFolder = folder.wstring().c_str());
  std::ifstream in(fs::path(REFLOOM_SOURCE_DIR) / "resources" / "Filters" / "RIS.ozf");
  // The extra parentheses round the first iterator matter: without them the line would declare a
  // function instead of a string.
  std::string rules((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (const char* tag : {"<filter ", "</filter>"}) {
    const std::size_t at = rules.find(tag);
    ASSERT_NE(at, std::string::npos);
    // The offset skips "<" or "</", and the 6 characters replaced are the word "filter": "<filter
    // " becomes "<connection " and "</filter>" becomes "</connection>". The attributes and the
    // rules between them stay as they were.
    rules.replace(at + (tag[1] == '/' ? 2 : 1), 6, "connection");
  }
  // The temporary stream is destroyed at the end of the statement, so the file is flushed and
  // closed before the picker looks for it.
  std::ofstream(folder / "Harbour Catalogue.ozz") << rules;
  const fs::path file =
      home.write("Saved records.txt",
                 "TY  - JOUR\nAU  - Okafor, Chidi\nTI  - Estuary salt wedges\nPY  - "
                 "2021\nER  - \n");
  Ovalith::CBasePtr<HVServices::IDatabase> db = library->getDatabase();
  const std::int64_t before = db->GetRecordCount();
  auto panel = OZImportExportController::create();
  ASSERT_TRUE(panel);
  agent.expect(Ask::openPanel().title("Import"))
      .during([&] {
        pf::PopUpButton& options = *panel->importOptions();
        options.chooseItemAtIndex(
            options.indexOfItemWithTitle(pf::String(u"Use Connection File...")));
        EXPECT_EQ(options.titleOfSelectedItem().displayUtf8(), "Harbour Catalogue");
      })
      .choose(file);
  documenttest::ExpectContentPick(agent, "Choose a Connection", "Harbour Catalogue");
  panel->doModal(library);
  ASSERT_TRUE(runtime.driver().runUntil([&] { return db->GetRecordCount() == before + 1; }, 30));
  EXPECT_EQ(agent.pending(), 0u);
}

}  // namespace
