// The paper scan over papers a real word processor wrote (LibreOffice: a .docx and an .odt
// with temporary citations): Tools > Format Paper scans them into the window, Lookup
// gathers the chosen citations' records into "Scan Paper" groups, Format writes copies
// with the citations formatted that LibreOffice reads back, and closing removes the groups;
// the Services' SCAN opens the same window.
#include <fstream>

#include "Coreshelf/FailureReporter.h"
#include "app/program/tests/ScriptingFixture.h"
#include "app/scripting/Window/PaperScan.h"
#include "app/scripting/Window/ServiceRequests.h"
#include "app/styles/CGlobalStyleSettings.h"
#include "formats/requests/RequestCodes.h"
#include "formats/requests/ServiceValues.h"
#include "pf/test/Command.h"
#include "pf/test/Office.h"
#include "pf/test/TempDir.h"
#include "pf/ui/Button.h"
#include "pf/ui/Menu.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/TextField.h"

namespace scripttest {
namespace {

using pf::test::Ask;

// The fixture turns short paragraphs into real word processor files and reads results back as
// plain text, so a test can compare what goes into a scan with what comes out. Both directions run
// LibreOffice as a separate process on a profile under home, while the papers, their flat sources
// and the text read back live in the papers folder.
class PaperScanTest : public ScriptingTest {
 protected:
  // A paper LibreOffice writes from a flat OpenDocument text, in the format asked.
  fs::path paper(const std::string& name, const std::string& format,
                 const std::vector<std::string>& paragraphs) {
    // The flat source shares its stem with the result: "Thesis" gives Thesis.fodt, which the
    // conversion turns into Thesis.docx beside it.
    const fs::path flat = papers.path() / (name + ".fodt");
    std::ofstream out(flat);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
           "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" office:version=\"1.2\" "
           "office:mimetype=\"application/vnd.oasis.opendocument.text\">"
           "<office:body><office:text>";
    // Paragraphs go into the XML unescaped, so a test's text must not hold a bare ampersand or
    // less-than sign.
    for (const std::string& p : paragraphs)
      out << "<text:p>" << p << "</text:p>";
    out << "</office:text></office:body></office:document>\n";
    // Closed here because another process reads the file next; text still in the stream's buffer
    // would be missing from the paper.
    out.close();
    const std::string cmd = pf::test::officeCommand(home.path() / "profile") + " --convert-to " +
                            format + " --outdir '" + papers.path().string() + "' '" +
                            flat.string() + "' >/dev/null 2>&1";
    // A failed conversion is recorded without stopping the test, since a fatal assertion cannot be
    // used in a function that returns a value; the path is returned either way.
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    // The format doubles as the file extension here, so it has to be a plain one such as docx or
    // odt, without a filter name after a colon.
    const fs::path made = papers.path() / (name + "." + format);
    EXPECT_TRUE(fs::exists(made)) << made;
    return made;
  }
  std::string asText(const fs::path& file) {
    const std::string cmd = pf::test::officeCommand(home.path() / "profile") +
                            " --convert-to txt:Text --outdir '" + papers.path().string() +
                            "/txt' '" + file.string() + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    // The converter keeps the stem and changes the extension: Thesis-formatted.docx is read from
    // txt/Thesis-formatted.txt. Two files with the same stem would share that one text file.
    return pf::test::readFile(papers.path() / "txt" / (file.stem().string() + ".txt"));
  }
  pf::MenuItem& formatPaperItem() {
    pf::MenuItem* found = nullptr;
    // A std::function rather than auto, because the lambda calls itself for each submenu.
    std::function<void(pf::Menu&)> walk = [&](pf::Menu& menu) {
      for (const auto& item : menu.items()) {
        if (item->submenu()) walk(*item->submenu());
        if (item->action().text() == "openScanDocumentFile:") found = item.get();
      }
    };
    walk(*setup.application->mainMenu());
    if (!found) throw std::runtime_error("no Format Paper item");
    return *found;
  }
  std::string count(const pf::Weak<pf::TextField>& field) {
    // A field that is gone reads as "?", which equals no count, so the comparison fails instead of
    // dereferencing null.
    return field.get() ? field.get()->stringValue().displayUtf8() : "?";
  }

  pf::test::TempDir papers{"paper-scan"};
};

TEST_F(PaperScanTest, ADocxAndAnOdtAreScannedTheirCitationsGroupedAndFormattedCopiesWritten) {
  // The order matters: id("Marsh.ozk", i) below refers to these records by position, 0 to 2. Two
  // share the author Moss, which is what makes a citation by that name alone ambiguous.
  openLibrary("Marsh.ozk", {MakeRecord(L"Quillfeather, Annabel", L"2019", L"Tidal sediment"),
                            MakeRecord(L"Moss, Tobiah", L"2020", L"Salt meadows"),
                            MakeRecord(L"Moss, Tobiah", L"2021", L"Brackish pools")});
  const fs::path docx = paper(
      "Thesis", "docx",
      {"Sediment settles slowly {Quillfeather, 2019 #1}.",
       "Meadows flood {Moss, 2020} and pools too {Moss}.", "Nobody wrote this {Nobody, 1999}."});
  const fs::path odt = paper("Notes", "odt", {"Again {Moss, 2021; Quillfeather, 2019}."});
  // Stays in force until the test ends, as the formatted text checked below, such as
  // "(Quillfeather, 2019)", depends on the style.
  Ovalith::ScopedOutputStyle style(L"Author-Date");

  // Tools > Format Paper: the first paper, from the open panel.
  agent.expect(Ask::openPanel()).choose(docx);
  formatPaperItem().performClick();
  OZRTFDocScanController* scan = OZRTFDocScanController::existing();
  ASSERT_TRUE(scan && scan->window());
  EXPECT_TRUE(scan->window()->isVisible());
  // Quillfeather 2019 and Moss 2020 each fit one record, {Moss} fits two and {Nobody, 1999} none:
  // 2 + 1 + 1 gives the four rows.
  EXPECT_EQ(count(scan->matchedCount), "2");
  EXPECT_EQ(count(scan->unmatchedCount), "1");
  EXPECT_EQ(count(scan->ambigCount), "1");
  pf::TableView& table = *scan->matchesTableView.get();
  EXPECT_EQ(table.numberOfRows(), 4);
  // Without matched citations shown, the table lists the others.
  scan->matchedCitesCheck.get()->performClick();
  // The two matched rows are hidden, leaving the ambiguous and the unmatched one; the second click
  // brings them back for the row counts that follow.
  EXPECT_EQ(table.numberOfRows(), 2);
  scan->matchedCitesCheck.get()->performClick();
  // Scan Next: the second paper joins the same scan.
  agent.expect(Ask::openPanel()).choose(odt);
  formatPaperItem().performClick();
  EXPECT_EQ(scan->window()->title().displayUtf8(), "Thesis.docx,Notes.odt");
  // The braces in the second paper hold two citations, counted separately: 2 + 2 matched, and 4 +
  // 2 rows.
  EXPECT_EQ(count(scan->matchedCount), "4");
  EXPECT_EQ(table.numberOfRows(), 6);
  // The latest paper comes first.
  EXPECT_EQ(OZScanDocumentActionHandler::recentPapers(),
            (std::vector<std::string>{odt.string(), docx.string()}));

  // Lookup of every row: one "Scan Paper" group holding the records the rows name.
  EXPECT_FALSE(scan->lookupButton.get()->isEnabled());
  std::set<long> all;
  for (long r = 0; r < table.numberOfRows(); ++r)
    all.insert(r);
  table.selectRowIndexes_byExtendingSelection(all, false);
  EXPECT_TRUE(scan->lookupButton.get()->isEnabled());
  scan->lookupButton.get()->performClick();
  const std::string grouped =
      json("get-group", {"Scan Paper", "--type", "AUTOMATIC", "--window", "Marsh"});
  // Only presence is checked: six rows lead to three records, Quillfeather being cited in both
  // papers.
  for (std::size_t i = 0; i < 3; ++i)
    EXPECT_NE(grouped.find("\"" + id("Marsh.ozk", i) + "\""), std::string::npos) << grouped;

  // Format: the unmatched and ambiguous citations are said first; then a copy of each.
  agent
      .expect(Ask::alert().message(
          "Found ambiguous citations matching more than one reference.  Found unmatched "
          "citations.  Do you wish to continue formatting anyway?"))
      .click("OK");
  // The copies go to a folder of their own, created before the save panels name files in it.
  const fs::path docxCopy = papers.path() / "out" / "Thesis-formatted.docx";
  const fs::path odtCopy = papers.path() / "out" / "Notes-formatted.odt";
  fs::create_directories(docxCopy.parent_path());
  agent.expect(Ask::savePanel()).choose(docxCopy);
  agent.expect(Ask::savePanel()).choose(odtCopy);
  // The alert and both save panels must have their answers queued before this call, the panels in
  // the order the papers were scanned.
  scan->onBnClickedFormat(nullptr);
  EXPECT_TRUE(FailureReporter::shared().reportedMessages().empty());
  agent.verify();
  const std::string docxText = asText(docxCopy);
  EXPECT_NE(docxText.find("Sediment settles slowly (Quillfeather, 2019)."), std::string::npos)
      << docxText;
  EXPECT_NE(docxText.find("{Nobody, 1999}"), std::string::npos) << "unmatched stays as written";
  EXPECT_NE(docxText.find("Tidal sediment"), std::string::npos) << "the bibliography follows";
  const std::string odtText = asText(odtCopy);
  EXPECT_NE(odtText.find("Again (Moss, 2021; Quillfeather, 2019)."), std::string::npos) << odtText;

  // Closing the window removes the groups.
  scan->window()->performClose(nullptr);
  // Lets work queued by the close finish before the controller and the group are looked for.
  runtime.driver().runUntilIdle();
  EXPECT_FALSE(OZRTFDocScanController::existing());
  EXPECT_EQ(json("get-group", {"Scan Paper", "--type", "AUTOMATIC", "--window", "Marsh"}), "[]");
}

TEST_F(PaperScanTest, TheServicesScanOpensTheWindowOnAPaperAndRefusesAFileOfAnotherKind) {
  openLibrary("Scan.ozk", {MakeRecord(L"Quillfeather, Annabel", L"2019", L"Tidal sediment")});
  const fs::path docx = paper("Sent", "docx", {"One {Quillfeather, 2019}."});
  // Sends the path as the Services' scan event and returns the handler's result code, 0 when the
  // paper was taken.
  auto scanRequest = [](const fs::path& path) {
    pf::ae::Event event(Requests::kServicesClass, Requests::Services::kScan, pf::ae::Descriptor());
    event.putParam(Requests::Services::kKeyPath, Requests::ServiceText(path.string(), true));
    pf::ae::Event reply = pf::ae::Event::replyTo(event);
    return HandleServiceRequest(event, reply);
  };
  EXPECT_EQ(scanRequest(docx), 0);
  ASSERT_TRUE(OZRTFDocScanController::existing());
  EXPECT_EQ(count(OZRTFDocScanController::existing()->matchedCount), "1");
  const fs::path text = papers.path() / "plain.txt";
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // request. Its citation would match the record, so the refusal comes from the kind of file, not
  // its content.
  std::ofstream(text) << "{Quillfeather, 2019}";
  EXPECT_EQ(scanRequest(text), Requests::Services::kFileNotFound);
  // The window opened for the first paper is still there after the refused request.
  OZRTFDocScanController::existing()->window()->performClose(nullptr);
}

}  // namespace
}  // namespace scripttest
