// The paper scan's table: the engine's answer read into rows, totals and filters, and the
// "Scan Paper" groups posted to and deleted from a real library.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "HVServices/IDatabase.h"
#include "HVServices/IDatabaseService.h"
#include "HVServices/IGroups.h"
#include "HVServices/IRecordList.h"
#include "HVServices/IStringList.h"
#include "Ovalith/CBasePtr.h"
#include "app/core/Services/EngineServices.h"
#include "app/groups/CScanPaperResults.h"
#include "app/groups/GroupTypes.h"
#include "app/testsupport/core/EngineLibrary.h"
#include "pf/test/TempDir.h"

namespace {

std::string scanFixture() {
  std::ifstream in(std::string(REFLOOM_TEST_DATA_DIR) + "/scan-paper.xml", std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(ScanPaperResults, TheAnswerGivesRowsTotalsAndFilters) {
  CScanPaperResults results;
  results.parse_result(scanFixture());
  ASSERT_EQ(results.rows.size(), 4u);
  EXPECT_EQ(results.matchedTotal, 2);
  EXPECT_EQ(results.unmatchedTotal, 2);
  EXPECT_EQ(results.ambiguousTotal, 2);

  const ScanPaperResult& first = results.rows[0];
  EXPECT_EQ(first.citation, L"{Halvorsen, 2019 #12}");
  EXPECT_EQ(first.count, 2);
  // The RecordID without a number is left out.
  EXPECT_EQ(first.databases, (std::vector<std::wstring>{L"Tides & Reefs", L"Kelp"}));
  EXPECT_EQ(first.recordNumbers, (std::vector<std::wstring>{L"12", L"7"}));
  EXPECT_EQ(first.recordReferences,
            (std::vector<std::string>{"<RecordID database=\"Tides &amp; Reefs\" recNum=\"12\">"
                                      "</RecordID>",
                                      "<RecordID database=\"Kelp\" recNum=\"7\"></RecordID>"}));
  // A count that is not a number reads 0; a line without "Ambig" has 0 after one with 2.
  EXPECT_EQ(results.rows[1].count, 0);
  EXPECT_EQ(results.rows[3].ambiguous, 0);
  EXPECT_TRUE(results.rows[1].recordReferences.empty());

  struct Filter {
    bool matched, unmatched, ambiguous;
    std::uint32_t rows;
    std::wstring firstCitation;
  };
  const Filter filters[] = {
      {true, false, false, 2, L"{Halvorsen, 2019 #12}"},
      {false, true, false, 2, L"{Okonjo, 2021 #3}"},
      {false, false, true, 1, L"{Marsh, 2020}"},
      // A row matched and ambiguous counts once.
      {true, false, true, 2, L"{Halvorsen, 2019 #12}"},
      {true, true, true, 4, L"{Halvorsen, 2019 #12}"},
      {false, false, false, 0, L""},
  };
  for (const Filter& f : filters) {
    EXPECT_EQ(results.get_num_rows(f.matched, f.unmatched, f.ambiguous), f.rows);
    EXPECT_EQ(results.get_result(0, f.matched, f.unmatched, f.ambiguous).citation, f.firstCitation);
    // Past the last chosen row: an empty row.
    EXPECT_TRUE(results.get_result(f.rows, f.matched, f.unmatched, f.ambiguous).citation.empty());
  }
  // Another scan appends to the rows and starts the totals again.
  results.parse_result("<ScanPaper><ScanLine Cite=\"x\" Matches=\"1\"/></ScanPaper>");
  EXPECT_EQ(results.rows.size(), 5u);
  EXPECT_EQ(results.matchedTotal, 1);
  results.parse_result("not xml");
  EXPECT_EQ(results.matchedTotal, 0);
  EXPECT_EQ(results.rows.size(), 5u);
}

TEST(ScanPaperGroups, PostedToEachLibraryAndDeletedByName) {
  ASSERT_TRUE(apptest::LoadEngineBundle());
  pf::test::TempDir dir("scan-paper-groups");
  Ovalith::CBasePtr<HVServices::IDatabase> db;
  ASSERT_TRUE(apptest::CreateLibrary(dir.path() / "Scan.ozk", db));
  Ovalith::CBasePtr<HVServices::IRecordList> none;
  ASSERT_EQ(GetDatabaseService()->CreateRecordList(none.Out()), 0);
  ScanPaper::RecordsByLibrary records;
  records[db] = none;
  const std::string name = ScanPaper::scanPaperAutogroupName();
  EXPECT_EQ(name, "Scan Paper");
  Ovalith::CBasePtr<HVServices::IGroups> groups;
  ASSERT_EQ(db->GetGroups(groups.Out()), 0);
  auto named = [&] {
    Ovalith::CBasePtr<HVServices::IStringList> ids;
    EXPECT_EQ(groups->GetGroupIdsByName(name.c_str(), GroupType::kRule, ids.Out()), 0);
    return ids ? ids->size() : 0u;
  };
  ScanPaper::CreateAutoGroups(name, "docx", records);
  ScanPaper::CreateAutoGroups(name, "docx", records);  // refilled, not made twice
  EXPECT_EQ(named(), 1u);
  ScanPaper::DeleteAutoGroups(name);
  EXPECT_EQ(named(), 0u);
  ASSERT_EQ(db->Close(), 0);
}

}  // namespace
