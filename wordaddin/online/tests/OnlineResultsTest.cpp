// The online search's results: matching the document's embedded records, sorting, finding
// and the removal of embedded copies of online records.
#include <gtest/gtest.h>

#include "formats/link/AddinEventHandler.h"
#include "pf/TextConversion.h"
#include "wordaddin/online/OnlineResults.h"

namespace {

std::string resultRecord(const char* number, const char* author, const char* year,
                         const char* title, bool foreignKeys = false) {
  return std::string("<record><rec-number>") + number + "</rec-number>" +
         (foreignKeys ? "<foreign-keys><key>7</key></foreign-keys>" : "") +
         "<contributors><authors><author>" + author +
         "</author></authors></contributors><titles><title>" + title +
         "</title></titles><dates><year>" + year + "</year></dates></record>";
}

std::vector<std::wstring> authorsOf(const WT::OZWebRecordSet& records) {
  std::vector<std::wstring> authors;
  for (std::int32_t row = 0; row < records.GetCount(); ++row)
    authors.push_back(records.GetRecord(WT::RecordID(static_cast<std::uint32_t>(row))).m_author);
  return authors;
}

class CitationsSink : public WT::IMDLSink {
 public:
  std::wstring GetDocName() override { return L"Draft 1"; }
  std::int32_t GetDocID() override { return 1; }
  std::vector<WT::Citation> GetCitations() override { return citations; }
  std::vector<WT::Citation> citations;
};

TEST(OnlineResults, ATermMatchesAWholeWordOrAsAPrefixAWordsStart) {
  const std::string record =
      resultRecord("3", "Lind-Okafor, Åsa", "2019", "Salt-marsh \"tides\" of the Quay");
  const struct {
    const wchar_t* text;
    bool matches;
  } rows[] = {
      {L"salt", true},
      {L"sal", false},
      {L"sal*", true},
      {L"alt*", false},
      {L"marsh", true},
      {L"okafor 2019", true},
      {L"okafor 2020", false},
      {L"\"of the quay\"", true},
      {L"\u201cthe quay\u201d", true},
      {L"#12 tides", true},
      {L"\"\" lind", true},
      {L"", true},
      {L"SALT, MARSH", true},
      {L"quays", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << row.text);
    EXPECT_EQ(WT::IsMatch(row.text, record), row.matches);
  }
  EXPECT_FALSE(WT::IsMatch(L"salt", "<record><titles>"));
}

TEST(OnlineResults, SortingByYearKeepsTheOrderWithinAYearAndFindUsesTheSortedKeys) {
  WT::OZWebRecordSet records;
  EXPECT_EQ(records.Find(0, 0, L"anything"), 0);
  for (const auto& [author, year] : std::vector<std::pair<const char*, const char*>>{
           {"Quay", "2019"}, {"Brandt", "1998"}, {"Amsel", "2019"}, {"Cole", "in press"}}) {
    const std::string xml = resultRecord("1", author, year, "T");
    records.AppendRecord(xml.c_str(), WT::kOnlineLibrary);
  }
  records.Sort(1, true);
  EXPECT_EQ(authorsOf(records), (std::vector<std::wstring>{L"Cole", L"Brandt", L"Quay", L"Amsel"}));
  records.Sort(1, false);
  EXPECT_EQ(authorsOf(records), (std::vector<std::wstring>{L"Quay", L"Amsel", L"Brandt", L"Cole"}));
  records.Sort(0, true);
  EXPECT_EQ(authorsOf(records), (std::vector<std::wstring>{L"Amsel", L"Brandt", L"Cole", L"Quay"}));
  EXPECT_EQ(records.Find(0, 0, L"C"), 2);
  EXPECT_EQ(records.Find(0, 0, L"zz"), 4);
}

TEST(OnlineResults, EmbeddedCopiesOfAnOnlineRecordGoUnlessTheyDifferInForeignKeys) {
  WT::OZWebRecordSet records;
  const auto add = [&records](const char* number, const char* author, WT::OZWebDatabaseID id,
                              bool foreign) {
    const std::string xml = resultRecord(number, author, "2001", "T", foreign);
    records.AppendRecord(xml.c_str(), id);
  };
  add("9", "embedded copy 1", WT::kEmbeddedLibrary, true);
  add("9", "online", WT::kOnlineLibrary, true);
  add("9", "embedded copy 2", WT::kEmbeddedLibrary, true);
  add("4", "embedded without keys", WT::kEmbeddedLibrary, false);
  add("4", "embedded with keys", WT::kEmbeddedLibrary, true);
  add("5", "embedded alone 1", WT::kEmbeddedLibrary, false);
  add("5", "embedded alone 2", WT::kEmbeddedLibrary, false);
  records.EliminateDuplicates();
  EXPECT_EQ(authorsOf(records),
            (std::vector<std::wstring>{L"embedded without keys", L"embedded with keys",
                                       L"embedded alone 1", L"online"}));
}

TEST(OnlineResults, TheEmbeddedLibrarySearchTakesTheDocumentsOwnOrItsSharedGroupsCitations) {
  CitationsSink sink;
  const auto cite = [&sink](const char* number, const char* title, int shared) {
    WT::Citation citation;
    citation.MDL =
        CString(pf::utf8ToWideReplacing(resultRecord(number, "Reyes", "2011", title)).c_str());
    citation.SharedGroups = shared;
    sink.citations.push_back(citation);
  };
  cite("1", "Harbour walls", 0);
  cite("2", "Harbour lights", 1);
  cite("3", "Quiet coves", 0);
  sink.citations.emplace_back();  // a citation without a record
  WT::OZWebRecordSet own, shared, none;
  EXPECT_TRUE(WT::SearchEmbeddedLibrary(L"harbour", own, &sink));
  EXPECT_TRUE(WT::SearchEmbeddedLibrary_SharedGroups(L"harbour", shared, &sink));
  EXPECT_FALSE(WT::SearchEmbeddedLibrary(L"lighthouse", none, &sink));
  EXPECT_FALSE(WT::SearchEmbeddedLibrary(L"harbour", none, nullptr));
  ASSERT_EQ(own.GetCount(), 1);
  EXPECT_EQ(own.GetRecord(WT::RecordID(0)).m_title, L"Harbour walls");
  EXPECT_EQ(own.GetRecord(WT::RecordID(0)).m_database, WT::kEmbeddedLibrary);
  ASSERT_EQ(shared.GetCount(), 1);
  EXPECT_EQ(shared.GetRecord(WT::RecordID(0)).m_title, L"Harbour lights");
}

}  // namespace
