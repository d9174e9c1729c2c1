// References leave and enter real libraries through a pasteboard and through
// export files: the types a copy offers, a paste into another library with the
// attached files, the plain text made on request, and files that the programs
// users read them with accept.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "HVServices/FieldIds.h"
#include "HVServices/IDatabase.h"
#include "HVServices/IRecordList.h"
#include "HVServices/IString.h"
#include "HVServices/IWideString.h"
#include "HVServices/ResultCodes.h"
#include "HVServices/ServiceIds.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IImportTranslation.h"
#include "Refloom/IImporter.h"
#include "Refloom/IParsedRecord.h"
#include "Refloom/IRecordParser.h"
#include "app/core/Services/EngineServices.h"
#include "app/library/IDatabaseScrapSinkImp.h"
#include "app/library/Window/Document/ReferenceExport.h"
#include "app/library/Window/Document/ReferencePasteboard.h"
#include "app/library/Window/List/InitRecordListHelpers.h"
#include "app/library/controllers/CDatabaseScrapQuery.h"
#include "app/references/SharedRecords/Scrap.h"
#include "app/testsupport/RealEngine.h"
#include "app/testsupport/ScopedHome.h"
#include "app/testsupport/core/EngineLibrary.h"
#include "pf/Object.h"
#include "pf/TextConversion.h"
#include "pf/test/Command.h"
#include "pf/test/Office.h"
#include "pf/test/TempDir.h"
#include "pf/test/TestRuntime.h"
#include "pf/ui/Pasteboard.h"

namespace fs = std::filesystem;
using Ovalith::CBasePtr;

namespace {

using F = HVServices::Fields;

// Provides the promised plain text the way the reference list does.
class TextOwner : public pf::Object, public pf::PasteboardOwner {
 public:
  // The request is counted before the type is looked at, so a request for another type would show
  // up in the count as well. The callback returns nothing, so a failure to make the text can only
  // be seen by the reader.
  void pasteboardProvideDataForType(pf::Pasteboard& pasteboard, const std::string& type) override {
    ++asked;
    if (type == pf::Pasteboard::kStringType) (void)ReferencePasteboard::ProvideText(pasteboard);
  }
  int asked = 0;
};

// Two libraries in one temporary home let a test copy from one and paste into the other. The
// pasteboard has a unique name, which keeps these tests off the general clipboard, except for the
// one that is about the general clipboard.
class ReferenceTransferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(apptest::LoadRealEngine());
    papers = open("Papers");
    other = open("Other");
    // The helper open only records a failure and still returns, so a missing library is stopped
    // here, before a test uses a null pointer.
    ASSERT_TRUE(papers && other);
    pasteboard = pf::Pasteboard::withUniqueName();
  }
  void TearDown() override {
    // The loop goes over the addresses so that it works on the members themselves. Either may be
    // null when SetUp stopped early.
    for (auto* db : {&papers, &other})
      if (*db) (void)(*db)->Close();
  }
  CBasePtr<HVServices::IDatabase> open(const std::string& name) {
    CBasePtr<HVServices::IDatabase> db;
    EXPECT_TRUE(apptest::CreateLibrary(home.path() / (name + ".ozk"), db));
    return db;
  }
  static fs::path dataOf(HVServices::IDatabase* db) { return apptest::DataFolderOf(db); }
  // Year and journal are the same for all records made here, so citations read like "Adams, 2021
  // #". Without links the attachment field is still begun and ended but gets no text. The result
  // is the key of the new record, or an empty string when saving gave none.
  std::string add(HVServices::IDatabase* db, const std::wstring& author, const std::wstring& title,
                  const std::wstring& links = L"") {
    CBasePtr<Refloom::IParsedRecord> record;
    EXPECT_EQ(GetRecordParser()->NewRecord(db, record.Out()), 0);
    EXPECT_EQ(record->SetReferenceType(17), 0);
    const std::pair<int, std::wstring> fields[] = {{F::kAuthor, author},
                                                   {F::kTitle, title},
                                                   {F::kYear, L"2021"},
                                                   {F::kSecondaryTitle, L"Journal of Tests"},
                                                   {F::kFileAttachments, links}};
    for (const auto& [id, text] : fields) {
      EXPECT_EQ(record->BeginField(id), 0);
      if (!text.empty()) {
        EXPECT_EQ(record->AddFieldText(id, text.c_str(), {}), 0);
      }
      EXPECT_EQ(record->EndField(id), 0);
    }
    CBasePtr<HVServices::IString> key;
    EXPECT_EQ(record->Save(0, key.Out()), 0);
    return key ? key->c_str() : std::string();
  }
  // Tests use this to choose how many records to copy, such as 250 or 251 on either side of the
  // limit for plain text. The count must not exceed what the library holds.
  CBasePtr<HVServices::IRecordList> firstOf(HVServices::IDatabase* db, std::int64_t count) {
    CBasePtr<HVServices::IRecordList> all, some;
    EXPECT_EQ(db->GetAllRecords(all.Out()), 0);
    EXPECT_EQ(all->CopyRange(0, count, some.Out()), 0);
    return some;
  }
  std::wstring field(HVServices::IDatabase* db, HVServices::IRecordList* list, std::int64_t index,
                     int id) {
    CBasePtr<HVServices::IString> key;
    EXPECT_EQ(list->GetRecordKey(index, key.Out()), 0);
    CBasePtr<Refloom::IParsedRecord> record;
    if (GetRecordParser()->OpenRecord(db, key->c_str(), record.Out()) != 0) return L"<none>";
    CBasePtr<HVServices::IWideString> text;
    if (record->GetFieldText(id, text.Out()) != 0) return L"<none>";
    return text->c_str();
  }
  std::vector<std::string> types() const { return pasteboard->types(); }

  apptest::ScopedHome home;
  pf::test::TestRuntime runtime;
  CBasePtr<HVServices::IDatabase> papers, other;
  pf::Ref<pf::Pasteboard> pasteboard;
};

// The limit for plain text lies between 250 and 251 records. The library holds 251, so one set of
// records serves both sides of it.
TEST_F(ReferenceTransferTest, CopiesOfUpTo250OfferTextAndPasteIntoAnotherLibraryWithFiles) {
  const fs::path data = dataOf(papers.get());
  fs::create_directories(data / "PDF/1");
  // The temporary stream is closed at the end of the statement, so the file is complete before a
  // record refers to it.
  std::ofstream(data / "PDF/1/first.pdf") << "the first paper";
  // The link is relative to the PDF folder in the library's data folder: "ozdata:1/first.pdf"
  // stands for PDF/1/first.pdf.
  add(papers.get(), L"Adams, Ann", L"First", L"ozdata:1/first.pdf");
  // The number in author and title is the record's place in the library: Author250 is the last of
  // the first 250, and Title 251 is at index 250.
  for (int i = 2; i <= 251; ++i)
    add(papers.get(), L"Author" + std::to_wstring(i) + L", A.", L"Title " + std::to_wstring(i));

  auto owner = pf::make<TextOwner>();
  bool promised = false;
  ASSERT_EQ(ReferencePasteboard::CopyRecords(*pasteboard, firstOf(papers.get(), 250).get(),
                                             owner.get(), nullptr, promised),
            0);
  EXPECT_TRUE(promised);
  // The order of the types is part of the expectation: the two record types come before the plain
  // text.
  EXPECT_EQ(types(), (std::vector<std::string>{ReferencePasteboard::kSerializedType,
                                               ReferencePasteboard::kRecordIdsType,
                                               pf::Pasteboard::kStringType}));
  EXPECT_EQ(owner->asked, 0) << "the text is made only when a reader asks";
  // Reading the string type is what makes the pasteboard turn to its owner, so the count goes from
  // 0 to 1.
  const auto text = pasteboard->stringForType(pf::Pasteboard::kStringType);
  ASSERT_TRUE(text);
  EXPECT_EQ(owner->asked, 1);
  EXPECT_NE(text->find("Adams, 2021 #"), std::string::npos) << *text;
  // The author of the last copied record shows that the text covers the whole selection and is not
  // cut short.
  EXPECT_NE(text->find("Author250, 2021 #"), std::string::npos);

  // One record more and the text is no longer offered, neither as a promise nor as a type. The
  // records themselves can still be pasted.
  ASSERT_EQ(ReferencePasteboard::CopyRecords(*pasteboard, firstOf(papers.get(), 251).get(),
                                             owner.get(), nullptr, promised),
            0);
  EXPECT_FALSE(promised);
  EXPECT_EQ(types(), (std::vector<std::string>{ReferencePasteboard::kSerializedType,
                                               ReferencePasteboard::kRecordIdsType}));
  EXPECT_TRUE(ReferencePasteboard::CanPaste(*pasteboard));

  CBasePtr<HVServices::IRecordList> pasted;
  ASSERT_EQ(ReferencePasteboard::InsertRecords(*pasteboard, other.get(), nullptr, pasted), 0);
  ASSERT_EQ(pasted->GetCount(), 251);
  EXPECT_EQ(other->GetRecordCount(), 251);
  // The values compared here show what the bare numbers select: 34 is the attachment link, and 3
  // further down is the title.
  const std::wstring link = field(other.get(), pasted.get(), 0, 34);
  ASSERT_EQ(link.rfind(L"ozdata:", 0), 0u) << std::string(link.begin(), link.end());
  // The prefix "ozdata:" is 7 characters long, and what follows is the path below the PDF folder.
  // It is taken from the pasted record because the file need not keep its old folder in the new
  // library.
  const std::string rest(link.begin() + 7, link.end());
  // The file is read from the data folder of the receiving library, so a link that still led back
  // to the first library would fail.
  EXPECT_EQ(pf::test::readFile(dataOf(other.get()) / "PDF" / rest), "the first paper");
  EXPECT_EQ(field(other.get(), pasted.get(), 250, 3), L"Title 251");

  // A pasteboard without references pastes nothing.
  auto empty = pf::Pasteboard::withUniqueName();
  EXPECT_FALSE(ReferencePasteboard::CanPaste(*empty));
  // The list still holds the 251 records of the earlier paste. A refused paste must clear it, so
  // that a caller cannot take old records for new ones.
  EXPECT_NE(ReferencePasteboard::InsertRecords(*empty, other.get(), nullptr, pasted), 0);
  EXPECT_FALSE(pasted);
  EXPECT_EQ(other->GetRecordCount(), 251);
}

TEST_F(ReferenceTransferTest, DraggedRecordsAreCopiedWithTheirFiles) {
  const fs::path data = dataOf(papers.get());
  fs::create_directories(data / "PDF/4");
  std::ofstream(data / "PDF/4/dragged.pdf") << "dragged";
  add(papers.get(), L"Baker, Bo", L"Dragged", L"ozdata:4/dragged.pdf");
  CBasePtr<HVServices::IRecordList> copied;
  // No pasteboard takes part: the records go directly from the list into the other library, and
  // the attached file must follow just as in a paste.
  ASSERT_EQ(ReferencePasteboard::InsertRecordsFromList(firstOf(papers.get(), 1).get(), other.get(),
                                                       nullptr, copied),
            0);
  ASSERT_EQ(copied->GetCount(), 1);
  const std::wstring link = field(other.get(), copied.get(), 0, 34);
  ASSERT_EQ(link.rfind(L"ozdata:", 0), 0u);
  EXPECT_EQ(
      pf::test::readFile(dataOf(other.get()) / "PDF" / std::string(link.begin() + 7, link.end())),
      "dragged");
  CBasePtr<HVServices::IRecordList> none;
  // A missing source list is answered with an error code of its own and not treated as an empty
  // drag.
  EXPECT_EQ(ReferencePasteboard::InsertRecordsFromList(nullptr, other.get(), nullptr, none),
            HVServices::kErrNullParameter);
}

TEST_F(ReferenceTransferTest, DragsOfferTheCachedTypeAndTextOrFormattedRtf) {
  InitRecordListHelpers();
  add(papers.get(), L"Kovalenko, Maria", L"Lumen");
  for (int i = 2; i <= 251; ++i)
    add(papers.get(), L"Writer, W.", L"T" + std::to_wstring(i));
  const std::string cached = RecordListCachedDataType();

  // The flag chooses between plain and formatted, and the number is how many records are dragged.
  // With 251 plain records only the cached type is left.
  ReferencePasteboard::DeclareDragTypes(*pasteboard, nullptr, false, 251);
  EXPECT_EQ(types(), std::vector<std::string>{cached});
  // The limit does not apply to formatted drags: RTF is offered for 251 records, and ahead of the
  // cached type.
  ReferencePasteboard::DeclareDragTypes(*pasteboard, nullptr, true, 251);
  EXPECT_EQ(types(), (std::vector<std::string>{pf::Pasteboard::kRtfType, cached}));
  // At 250 plain records the text is offered again, this time after the cached type.
  ReferencePasteboard::DeclareDragTypes(*pasteboard, nullptr, false, 250);
  EXPECT_EQ(types(), (std::vector<std::string>{cached, pf::Pasteboard::kStringType}));

  // What a text editor gets: the plain text, or RTF in the output style.
  auto one = firstOf(papers.get(), 1);
  // Plain text needs no output style. It holds the temporary citation, recognisable by the "#"
  // before the record number.
  ASSERT_EQ(ReferencePasteboard::ProvideDragData(*pasteboard, pf::Pasteboard::kStringType,
                                                 one.get(), false, L"", L"Helvetica", 12),
            0);
  EXPECT_NE(pasteboard->stringForType(pf::Pasteboard::kStringType)->find("Kovalenko, 2021 #"),
            std::string::npos);
  // The style is read from the source tree, so the test does not depend on installed styles.
  const std::wstring style = pf::utf8ToWideReplacing(
      (fs::path(REFLOOM_SOURCE_DIR) / "resources/Styles/Author-Date.ozs").string());
  ASSERT_EQ(ReferencePasteboard::ProvideDragData(*pasteboard, pf::Pasteboard::kRtfType, one.get(),
                                                 true, style, L"Helvetica", 12),
            0);
  const auto rtf = pasteboard->dataForType(pf::Pasteboard::kRtfType);
  ASSERT_TRUE(rtf);
  const std::string rtfText(rtf->begin(), rtf->end());
  // Searching backwards from position 0 can only match at the start, so this checks that the data
  // begins with the RTF header.
  EXPECT_EQ(rtfText.rfind("{\\rtf1", 0), 0u);
  EXPECT_NE(rtfText.find("Lumen"), std::string::npos);
  EXPECT_EQ(rtfText.find("#"), std::string::npos) << "formatted, not a temporary citation";
}

TEST_F(ReferenceTransferTest, DeletingAsksWhichRecordsTheClipboardStillHolds) {
  for (int i = 1; i <= 3; ++i)
    add(papers.get(), L"Author, A.", L"Title " + std::to_wstring(i));
  CBasePtr<HVServices::IRecordList> all;
  ASSERT_EQ(papers->GetAllRecords(all.Out()), 0);
  // The queries below take no pasteboard as an argument, so this test has to work on the general
  // one.
  auto general = pf::Pasteboard::general();
  ReferencePasteboard::InstallClipboardReader();
  // Declaring plain text replaces whatever an earlier test or program left on the clipboard, which
  // gives the first two checks a known start.
  general->declareTypes({pf::Pasteboard::kStringType}, nullptr);
  EXPECT_FALSE(CDatabaseScrapQuery::AnyRecordsOnScrap());
  EXPECT_FALSE(AnyRecordsOnScrap()) << "what the reference editors ask";
  bool promised = false;
  // Two of the three records are copied, so that the query has something to put on both sides.
  ASSERT_EQ(ReferencePasteboard::CopyRecords(*general, firstOf(papers.get(), 2).get(), nullptr,
                                             nullptr, promised),
            0);
  EXPECT_TRUE(CDatabaseScrapQuery::AnyRecordsOnScrap());
  EXPECT_TRUE(AnyRecordsOnScrap());
  CBasePtr<HVServices::IRecordList> on, off;
  // The query splits the given list: the 2 copied records go into the first result and the
  // remaining 1 into the second.
  ASSERT_EQ(CDatabaseScrapQuery(papers.get()).QueryRecordsOnScrap(all.get(), on, off), 0);
  EXPECT_EQ(on->GetCount(), 2);
  EXPECT_EQ(off->GetCount(), 1);
  // The same records are asked about on behalf of the other library. The clipboard's records came
  // from the first one, so they do not count.
  EXPECT_FALSE(CDatabaseScrapQuery(other.get()).QueryAnyRecordsOnScrap(all.get()));

  // Another copy took the clipboard: nothing of the library is on it.
  general->declareTypes({pf::Pasteboard::kStringType}, nullptr);
  // The results of the previous query are passed in again and must be replaced, not added to: 0
  // and 3 now, after 2 and 1.
  ASSERT_EQ(CDatabaseScrapQuery(papers.get()).QueryRecordsOnScrap(all.get(), on, off), 0);
  EXPECT_EQ(on->GetCount(), 0);
  EXPECT_EQ(off->GetCount(), 3);
  EXPECT_FALSE(AnyRecordsOnScrap());
}

TEST(ScrapSink, ReadsStopAtTheEndOfTheData) {
  std::vector<std::uint8_t> data;
  IDatabaseScrapSinkImp sink(data);
  ASSERT_TRUE(sink.Write("abcdef", 6));
  char buffer[8] = {};
  ASSERT_TRUE(sink.Read(buffer, 4));
  EXPECT_EQ(std::string(buffer, 4), "abcd");
  EXPECT_FALSE(sink.Read(buffer, 3)) << "two bytes are left";
  // The largest 64-bit length guards against a wrapped sum: at position 4 it would add up to 3,
  // which looks as if it fitted into 6 bytes.
  EXPECT_FALSE(sink.Read(buffer, ~std::uint64_t{0}));
  ASSERT_TRUE(sink.Read(buffer, 2));
  EXPECT_EQ(std::string(buffer, 2), "ef");
  // At the end of the data a read of nothing still succeeds, while a single byte is refused.
  EXPECT_TRUE(sink.Read(buffer, 0));
  EXPECT_FALSE(sink.Read(buffer, 1));
  // A refused read moves nothing: the next one starts where the last good one ended.
  IDatabaseScrapSinkImp again(data);
  ASSERT_TRUE(again.Read(buffer, 2));
  EXPECT_FALSE(again.Read(buffer, 5));
  // At position 2 this length would overflow a signed 64-bit sum and turn it negative, so it
  // covers the signed form of the same mistake.
  EXPECT_FALSE(again.Read(buffer, std::uint64_t{INT64_MAX}));
  ASSERT_TRUE(again.Read(buffer, 4));
  EXPECT_EQ(std::string(buffer, 4), "cdef");
}

// The stylesheet gives the font size in half points: 12 becomes fs24, and 10.75 gives 21.5, which
// is cut to fs21 and not rounded up. Text that has a stylesheet already, or has no colour table to
// put one in front of, comes back unchanged.
TEST(ReferenceRtf, AStylesheetGoesBeforeTheColourTableOnlyWhenMissing) {
  const struct {
    const char* in;
    double size;
    const char* out;
  } cases[] = {
      {"{\\rtf1{\\fonttbl}{\\colortbl;}x}", 12,
       "{\\rtf1{\\fonttbl}{\\stylesheet{\\f0\\fs24\\snext0 Normal;}}\r{\\colortbl;}x}"},
      {"{\\rtf1{\\colortbl;}x}", 10.75,
       "{\\rtf1{\\stylesheet{\\f0\\fs21\\snext0 Normal;}}\r{\\colortbl;}x}"},
      {"{\\rtf1{\\stylesheet{\\s0 a;}}{\\colortbl;}x}", 12,
       "{\\rtf1{\\stylesheet{\\s0 a;}}{\\colortbl;}x}"},
      {"{\\rtf1{\\fonttbl}x}", 12, "{\\rtf1{\\fonttbl}x}"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ReferencePasteboard::AddRtfStylesheet(c.in, c.size), c.out);
}

TEST_F(ReferenceTransferTest, ExportsWriteEveryFormatUnderItsOwnExtension) {
  // The accents, angle brackets and the ampersand in the next title are characters that the
  // formats encode or escape differently, so a wrong escape shows up in the checks below.
  add(papers.get(), L"Kovalenko, Maria", L"R\u00e9sum\u00e9 of lumen <and> glimmer");
  add(papers.get(), L"Bohr, Niels", L"Atoms & quanta");
  CBasePtr<HVServices::IRecordList> all;
  ASSERT_EQ(papers->GetAllRecords(all.Out()), 0);

  const fs::path stylePath = fs::path(REFLOOM_SOURCE_DIR) / "resources/Styles/Author-Date.ozs";
  const std::wstring style = pf::utf8ToWideReplacing(stylePath.string());
  // Each row ties a position in the format popup to the format number and the file extension that
  // belong to it.
  const struct {
    int item;
    std::int32_t format;
    const char* extension;
  } items[] = {{0, 9, "txt"},  {1, 3, "rtf"},  {2, 5, "html"},
               {3, 10, "xml"}, {4, 11, "ris"}, {5, 12, "bib"}};
  for (const auto& item : items) {
    ASSERT_EQ(ReferenceExport::FormatOfPopupItem(item.item), item.format);
    // The starting name ends in .txt, so for the other formats the old extension has to be
    // replaced and not added to. The six files then lie side by side without overwriting one
    // another.
    const fs::path path =
        ReferenceExport::PathForFormat(home.path() / "Papers export.txt", item.format);
    EXPECT_EQ(path.filename().string(), std::string("Papers export.") + item.extension);
    ASSERT_EQ(ReferenceExport::ExportToFile(path, all.get(), item.format, style), 0)
        << item.extension;
  }
  // The popup ends at position 5, so 6 must give no format.
  EXPECT_FALSE(ReferenceExport::FormatOfPopupItem(6));
  // The part after the last dot, " 2020", belongs to the name. Treating it as an extension would
  // give "Smith et al.rtf". Only the path is worked out here; nothing is written.
  EXPECT_EQ(ReferenceExport::PathForFormat("/x/Smith et al. 2020", 3).filename(),
            "Smith et al. 2020.rtf");

  const fs::path base = home.path() / "Papers export";
  const std::string text = pf::test::readFile(base.string() + ".txt");
  EXPECT_EQ(text.rfind("\xEF\xBB\xBF", 0), 0u) << "tagged text starts with its byte-order mark";
  EXPECT_NE(text.find("Kovalenko"), std::string::npos);
  EXPECT_NE(text.find("Bohr"), std::string::npos);
  // RIS and BibTeX hold the fields as they are, whatever the style.
  const std::string ris = pf::test::readFile(base.string() + ".ris");
  // The line ends are part of the match, so lines that end without a carriage return would fail.
  EXPECT_NE(ris.find("AU  - Bohr, Niels\r\n"), std::string::npos) << ris;
  EXPECT_NE(ris.find("TI  - Atoms & quanta\r\n"), std::string::npos) << ris;
  const std::string bib = pf::test::readFile(base.string() + ".bib");
  EXPECT_NE(bib.find("author = {Bohr, Niels}"), std::string::npos) << bib;
  // A title as entered is braced whole, so that no BibTeX style changes its case.
  EXPECT_NE(bib.find("title = {{Atoms \\& quanta}}"), std::string::npos) << bib;

  using pf::test::runCommand;
  using pf::test::shellQuoted;
  // The exit status is 0 only for well-formed XML. This tool is required, unlike pandoc and
  // soffice below.
  EXPECT_EQ(runCommand("xmllint --noout " + shellQuoted(base.string() + ".xml") + " 2>&1").status,
            0);
  const std::string xml = pf::test::readFile(base.string() + ".xml");
  std::size_t records = 0;
  // Moving on by one character after a match keeps the search from finding the same tag again.
  for (std::size_t at = 0; (at = xml.find("<record>", at)) != std::string::npos; ++at)
    ++records;
  EXPECT_EQ(records, 2u);
  EXPECT_NE(xml.find("Atoms &amp; quanta"), std::string::npos);
  EXPECT_NE(xml.find("</record><record>"), std::string::npos) << "one records element";
  // The XML reads back through the importer as the same references.
  auto* request = GetRequest();
  // The casts give null when a service is absent or of another type, and the check below stops the
  // test before either is used.
  auto* translation = dynamic_cast<Refloom::IImportTranslation*>(
      request->GetService(HVServices::ServiceID::kImportTranslation));
  auto* importer =
      dynamic_cast<Refloom::IImporter*>(request->GetExtension(HVServices::ExtensionID::kImporter));
  ASSERT_TRUE(translation && importer);
  CBasePtr<HVServices::IRecordList> imported;
  ASSERT_EQ(importer->ImportXML(translation, Refloom::ImportType::kRecordXml, L"", xml.c_str(),
                                other.get(), 0, nullptr, imported.Out(), nullptr, nullptr, nullptr),
            0);
  ASSERT_EQ(imported->GetCount(), 2);
  // The titles are sorted before comparing because the order in which the importer adds records is
  // not what is tested.
  std::vector<std::wstring> titles{field(other.get(), imported.get(), 0, 3),
                                   field(other.get(), imported.get(), 1, 3)};
  std::sort(titles.begin(), titles.end());
  EXPECT_EQ(titles, (std::vector<std::wstring>{L"Atoms & quanta",
                                               L"R\u00e9sum\u00e9 of lumen <and> glimmer"}));

  const auto html =
      runCommand("xmllint --html --noout " + shellQuoted(base.string() + ".html") + " 2>&1");
  EXPECT_EQ(html.status, 0);
  // The parser may print warnings and still exit with 0, so the output has to be empty as well.
  EXPECT_EQ(html.output, "");
  // This check runs only where pandoc is installed. Without it the test goes on and the RTF is not
  // read back here.
  if (runCommand("command -v pandoc >/dev/null 2>&1").status == 0) {
    const auto rtf =
        runCommand("pandoc -f rtf -t plain " + shellQuoted(base.string() + ".rtf") + " 2>&1");
    EXPECT_EQ(rtf.status, 0);
    EXPECT_NE(rtf.output.find("Kovalenko"), std::string::npos) << rtf.output;
    EXPECT_NE(rtf.output.find("Atoms & quanta"), std::string::npos) << rtf.output;
  }

  if (runCommand("command -v soffice >/dev/null 2>&1").status == 0) {
    // The converted file is also called "Papers export.txt". In a folder of its own it cannot be
    // mixed up with the tagged text export of the same name.
    const fs::path converted = home.path() / "converted";
    // The exit status is not looked at: if the conversion fails, the text searched for below is
    // not found. The profile lies in the temporary home, apart from the user's own.
    runCommand(pf::test::officeCommand(home.path() / "office-profile") +
               " --convert-to txt:Text --outdir " + shellQuoted(converted.string()) + " " +
               shellQuoted(base.string() + ".rtf") + " >/dev/null 2>&1");
    const std::string office = pf::test::readFile(converted / "Papers export.txt");
    EXPECT_NE(office.find("Kovalenko"), std::string::npos) << office;
    EXPECT_NE(office.find("Atoms & quanta"), std::string::npos) << office;
  }

  // A file that cannot be written is reported and nothing half-written stays.
  EXPECT_EQ(
      ReferenceExport::ExportToFile(home.path() / "missing/folder/out.rtf", all.get(), 3, style),
      HVServices::kErrFileAccessDenied);
  // Format 42 is not among those in the table, and the answer differs from that for a path that
  // cannot be written.
  EXPECT_EQ(ReferenceExport::ExportToFile(base.string() + ".rtf", all.get(), 42, style),
            HVServices::kErrNotImplemented);
}

}  // namespace
