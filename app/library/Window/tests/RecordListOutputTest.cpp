// Record lists written in every output format through the real engine: the page of a record
// list, the request the engine is sent, the XML export's frame, and the print services'
// handling of formats, files and sources.
#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "HVServices/FieldIds.h"
#include "HVServices/IDatabase.h"
#include "HVServices/IRecordList.h"
#include "HVServices/IString.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IParsedRecord.h"
#include "Refloom/IRecordParser.h"
#include "app/core/Services/CreateProgressCallback.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/Window/DisplayFonts.h"
#include "app/library/Window/Document/CPrintRecordListDataSource.h"
#include "app/library/Window/Document/PrintServices.h"
#include "app/library/Window/Document/RecordListOutput.h"
#include "app/library/Window/Document/ReferenceExport.h"
#include "app/styles/CGlobalStyleSettings.h"
#include "app/testsupport/RealEngine.h"
#include "app/testsupport/ScopedHome.h"
#include "app/testsupport/core/EngineLibrary.h"
#include "pf/test/Command.h"
#include "pf/test/ScriptedUserAgent.h"
#include "pf/test/TempDir.h"
#include "pf/test/TestRuntime.h"

namespace fs = std::filesystem;
using Ovalith::CBasePtr;
using pf::test::Ask;

namespace {

using F = HVServices::Fields;

class RecordListOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(apptest::LoadRealEngine());
    ASSERT_TRUE(apptest::CreateLibrary(home.path() / "Output.ozk", library));
    style.emplace((fs::path(REFLOOM_SOURCE_DIR) / "resources/Styles/Author-Date.ozs").wstring());
  }
  void TearDown() override {
    style.reset();
    if (library) (void)library->Close();
  }
  void add(const std::wstring& author, const std::wstring& title) {
    CBasePtr<Refloom::IParsedRecord> record;
    ASSERT_EQ(GetRecordParser()->NewRecord(library.get(), record.Out()), 0);
    ASSERT_EQ(record->SetReferenceType(17), 0);
    const std::pair<int, std::wstring> fields[] = {{F::kAuthor, author},
                                                   {F::kTitle, title},
                                                   {F::kYear, L"2020"},
                                                   {F::kSecondaryTitle, L"Estuary Letters"}};
    for (const auto& [id, text] : fields) {
      ASSERT_EQ(record->BeginField(id), 0);
      ASSERT_EQ(record->AddFieldText(id, text.c_str(), {}), 0);
      ASSERT_EQ(record->EndField(id), 0);
    }
    CBasePtr<HVServices::IString> key;
    ASSERT_EQ(record->Save(0, key.Out()), 0);
  }
  CBasePtr<HVServices::IRecordList> all() {
    CBasePtr<HVServices::IRecordList> records;
    EXPECT_EQ(library->GetAllRecords(records.Out()), 0);
    return records;
  }
  std::string save(HVServices::IRecordList* records, int format) {
    std::ostringstream out;
    EXPECT_TRUE(RecordListOutput::SaveRecordList(records, format, std::string(), out)) << format;
    return out.str();
  }

  apptest::ScopedHome home;
  pf::test::TestRuntime runtime;
  pf::test::ScriptedUserAgent agent;
  CBasePtr<HVServices::IDatabase> library;
  std::optional<Ovalith::ScopedOutputStyle> style;
};

TEST_F(RecordListOutputTest, EveryFormatWritesTheListOnARecordListPage) {
  add(L"Vasquez, Ines", L"Brackish reed beds \u00E0 l'embouchure");
  add(L"Adeyemi, Tunde", L"Silt & salt");
  CBasePtr<HVServices::IRecordList> records = all();

  const std::string rtf = save(records.get(), 3);
  // An inch of margin all round, a first page of its own, Helvetica Neue at the display size.
  EXPECT_NE(rtf.find("\\margl1440\\margr1440\\margt1440\\margb1440\\sectd\\titlepg"),
            std::string::npos)
      << rtf;
  EXPECT_NE(rtf.find("Helvetica Neue;}"), std::string::npos) << rtf;
  EXPECT_NE(rtf.find("\\fs" + std::to_string(2 * static_cast<int>(defaultFontSize()))),
            std::string::npos)
      << rtf;
  // Each entry hangs half an inch.
  EXPECT_NE(rtf.find("\\pard\\li720\\ri0\\fi-720"), std::string::npos) << rtf;
  EXPECT_NE(rtf.find("\\u224\\'3f"), std::string::npos) << rtf;
  // In the style's order, as its bibliography lists them.
  EXPECT_LT(rtf.find("Adeyemi"), rtf.find("Vasquez")) << rtf;
  EXPECT_EQ(save(records.get(), 4), rtf) << "RTF with Unicode is written as RTF";

  // The text forms hold the same text, each in its own encoding, a line per entry.
  const std::string utf8 = save(records.get(), 7);
  EXPECT_NE(utf8.find("Silt & salt"), std::string::npos) << utf8;
  EXPECT_EQ(std::count(utf8.begin(), utf8.end(), '\n'), 2) << utf8;
  EXPECT_EQ(save(records.get(), 9), "\xEF\xBB\xBF" + utf8);
  pf::test::TempDir dir;
  for (const auto& [format, encoding] :
       {std::pair<int, const char*>{6, "CP1252"}, std::pair<int, const char*>{8, "UTF-16"}}) {
    const fs::path file = dir.write("list-" + std::to_string(format), save(records.get(), format));
    const auto read = pf::test::runCommand(std::string("iconv -f ") + encoding + " -t UTF-8 " +
                                           pf::test::shellQuoted(file.string()));
    EXPECT_EQ(read.status, 0) << encoding;
    EXPECT_EQ(read.output, utf8) << encoding;
  }

  const std::string html = save(records.get(), 5);
  EXPECT_EQ(html.rfind("<html>\r\n", 0), 0u) << html;
  EXPECT_NE(html.find("Silt &amp; salt"), std::string::npos) << html;

  // The XML export: one declaration, one "xml" root, one "records" element.
  const std::string xml = save(records.get(), 10);
  EXPECT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\" ?><xml><records><record>", 0), 0u)
      << xml;
  EXPECT_NE(xml.find("</record><record>"), std::string::npos) << xml;
  const std::string tail = "</record></records></xml>";
  EXPECT_EQ(xml.substr(xml.size() - tail.size()), tail) << xml;
  const fs::path file = dir.write("list.xml", xml);
  EXPECT_EQ(pf::test::runCommand("xmllint --noout " + pf::test::shellQuoted(file.string())).status,
            0);
}

TEST_F(RecordListOutputTest, AnEmptyListIsAnEmptyXmlFrame) {
  CBasePtr<HVServices::IRecordList> records = all();
  ASSERT_EQ(records->GetCount(), 0);
  EXPECT_EQ(save(records.get(), 10),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" ?><xml><records></records></xml>");
}

TEST_F(RecordListOutputTest, AnXmlExportThatCannotReadARecordFailsAndWritesNoFile) {
  add(L"Haddad, Rania", L"Mudflat worms");
  add(L"Ortiz, Pablo", L"Oyster reefs");
  CBasePtr<HVServices::IRecordList> records = all();
  CBasePtr<HVServices::IRecordList> gone;
  ASSERT_EQ(records->CopyRange(1, 1, gone.Out()), 0);
  ASSERT_EQ(library->DeleteRecords(gone.get(), 0, false), 0);

  // The engine's failure reaches the caller, after the first record was written.
  std::ostringstream out;
  EXPECT_THROW((void)RecordListOutput::SaveRecordList(records.get(), 10, "", out), short);
  EXPECT_EQ(out.str().find("</records></xml>"), std::string::npos) << out.str();
  // The export command keeps no half document.
  const fs::path file = home.path() / "Cut short.xml";
  EXPECT_NE(ReferenceExport::ExportToFile(file, records.get(), 10, L""), 0);
  EXPECT_FALSE(fs::exists(file));
}

TEST_F(RecordListOutputTest, TheRequestNamesTheStyleAndAProgressMessageOnlyWhenThereIsOne) {
  add(L"Lindqvist, Bo", L"Eelgrass");
  CBasePtr<HVServices::IRecordList> records = all();
  Ovalith::ScopedOutputStyle named(L"Tide & Marsh");
  EXPECT_EQ(CPrintRecordListDataSource(records.get(), "").FormatRequest(),
            "<format_reflist><style>Tide &amp; Marsh</style><order>bibliography</order>"
            "</format_reflist>");
  EXPECT_EQ(CPrintRecordListDataSource(records.get(), "Formatting \u00AB1\u00BB").FormatRequest(),
            "<format_reflist><style>Tide &amp; Marsh</style><progress-message>Formatting "
            "\u00AB1\u00BB</progress-message><order>bibliography</order></format_reflist>");

  // A progress object is made only for a message.
  static int made = 0;
  made = 0;
  const Refloom::ProgressCallbackFactory previous =
      Refloom::SetProgressCallbackFactory([]() -> HVServices::IProgress* {
        ++made;
        return nullptr;
      });
  style.emplace((fs::path(REFLOOM_SOURCE_DIR) / "resources/Styles/Author-Date.ozs").wstring());
  std::ostringstream quiet, shown;
  EXPECT_TRUE(RecordListOutput::SaveRecordList(records.get(), 7, "", quiet));
  EXPECT_EQ(made, 0);
  EXPECT_TRUE(RecordListOutput::SaveRecordList(records.get(), 7, "Formatting", shown));
  EXPECT_EQ(made, 1);
  EXPECT_EQ(quiet.str(), shown.str());
  Refloom::SetProgressCallbackFactory(previous);
}

// The summary layout, in the order the current style sorts by (Author-Date: author, year,
// title), the list sorted in place; a single reference is not sorted.
TEST_F(RecordListOutputTest, ASummaryIsTheSummaryLayoutInTheCurrentStylesOrder) {
  add(L"Zeller, Maren", L"Tidal Flats");
  add(L"Abara, Kofi", L"Salt Meadows");
  CBasePtr<HVServices::IRecordList> records = all();
  auto firstKey = [](HVServices::IRecordList* list) {
    CBasePtr<HVServices::IString> key;
    EXPECT_EQ(list->GetRecordKey(0, key.Out()), 0);
    return std::string(key && key->c_str() ? key->c_str() : "");
  };
  const std::string zellerKey = firstKey(records.get());
  std::ostringstream rtf;
  ASSERT_TRUE(RecordListOutput::FormatSummary(records.get(), rtf));
  pf::test::TempDir dir("summary");
  const fs::path file = dir.path() / "summary.rtf";
  std::ofstream(file, std::ios::binary) << rtf.str();
  const std::string text = pf::test::runCommand("pandoc -f rtf -t plain --wrap=none " +
                                                pf::test::shellQuoted(file.string()))
                               .output;
  const std::size_t abara = text.find("Author: Abara, Kofi");
  const std::size_t zeller = text.find("Author: Zeller, Maren");
  ASSERT_NE(abara, std::string::npos) << text;
  ASSERT_NE(zeller, std::string::npos) << text;
  EXPECT_LT(abara, zeller) << text;
  for (const char* line : {"Year: 2020", "Title: Salt Meadows", "Journal: Estuary Letters"})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  EXPECT_NE(firstKey(records.get()), zellerKey) << "the list itself is in the summary's order";
  EXPECT_NE(rtf.str().find("\\b Author:}"), std::string::npos) << rtf.str();

  // One reference: the list is not sorted (nothing to sort); the summary is its own.
  CBasePtr<HVServices::IRecordList> one;
  ASSERT_EQ(records->CopyRange(1, 1, one.Out()), 0);
  std::ostringstream single;
  ASSERT_TRUE(RecordListOutput::FormatSummary(one.get(), single));
  EXPECT_NE(single.str().find("Zeller"), std::string::npos);
  EXPECT_EQ(single.str().find("Abara"), std::string::npos);
}

// A source that counts what it is asked and writes one line when it has something to write.
class CountingSource : public PrintStream::IDataSource {
 public:
  explicit CountingSource(bool something) : m_something(something) {}
  bool Begin(PrintStream::IStream& stream) override {
    ++begun;
    if (!m_something) return false;
    PrintStream::PageLayout layout;
    std::wcsncpy(layout.fontName, L"Times New Roman", 255);
    layout.fontSize = 12;
    stream.Open(layout);
    return true;
  }
  bool DoNext(PrintStream::IStream& stream) override {
    ++next;
    PrintStream::Font unnamed;  // the page's font at the page's size
    stream.SetFont(unnamed);
    stream.Write(L"Mbeki\r", 6);
    stream.Close();
    return false;
  }
  int begun = 0, next = 0;

 private:
  bool m_something;
};

TEST_F(RecordListOutputTest, PrintServicesChooseTheStreamByFormatAndReportFileErrors) {
  pf::test::TempDir dir;
  // Files: only the formats a file is written in.
  for (int format : {4, 8, 2, 10}) {
    CountingSource source(true);
    const fs::path path = dir.path() / ("refused-" + std::to_string(format));
    EXPECT_FALSE(PrintToStream(source, format, path.wstring())) << format;
    EXPECT_FALSE(fs::exists(path)) << format;
    EXPECT_EQ(source.begun, 0) << format;
  }
  for (int format : {3, 5, 6, 7, 9}) {
    CountingSource source(true);
    const fs::path path = dir.path() / ("written-" + std::to_string(format));
    EXPECT_TRUE(PrintToStream(source, format, path.wstring())) << format;
    EXPECT_NE(pf::test::readFile(path).find("Mbeki"), std::string::npos) << format;
  }
  // A file that cannot be opened is shown to the user and answers false.
  {
    CountingSource source(true);
    const fs::path missing = dir.path() / "no/such/folder/out.rtf";
    agent.expect(Ask::alert().message("Failed to open file: \"" + missing.string() + "\"."))
        .click("OK");
    EXPECT_FALSE(PrintToStream(source, 3, missing.wstring()));
    EXPECT_EQ(source.begun, 0);
  }
  // The caller's stream: every format from 3 to 9, never closed, and nothing at all (not even
  // a header) from a source with nothing to write.
  const fs::path kept = dir.path() / "kept.rtf";
  std::ofstream file(kept, std::ios::binary);
  for (int format = 3; format <= 9; ++format) {
    CountingSource empty(false);
    EXPECT_TRUE(PrintToFile(empty, format, file)) << format;
    EXPECT_EQ(empty.next, 0);
  }
  EXPECT_EQ(file.tellp(), 0);
  CountingSource source(true);
  EXPECT_TRUE(PrintToFile(source, 3, file));
  EXPECT_TRUE(file.is_open());
  file << "after";
  file.close();
  const std::string rtf = pf::test::readFile(kept);
  // The unnamed font is the page's default at its default size.
  EXPECT_NE(rtf.find("{\\f1\\fs24 Mbeki\\par }}after"), std::string::npos) << rtf;
  EXPECT_FALSE(PrintToFile(source, 11, file));
}

}  // namespace
