// A long result list is read from its source a block of rows at a time: the rows around the
// one the table asks for, past those it holds already.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "wordaddin/dialogs/TableSupport.h"

namespace {

using CocoaDialogs::RowCache;

struct Fetches {
  std::vector<std::pair<int, int>> asked;
  RowCache::FetchRange fetch() {
    return [this](int first, int last) {
      asked.emplace_back(first, last);
      std::vector<WT::RecordSetRow> rows;
      for (int i = first; i <= last; ++i) {
        WT::RecordSetRow row;
        row.id = WT::RecordID(static_cast<std::uint32_t>(i));
        row.Columns[0] = CString(std::to_wstring(i).c_str());
        rows.push_back(row);
      }
      return rows;
    };
  }
};

TEST(RowCache, ARowNotHeldBringsTheRowsAroundItAndOnlyThose) {
  struct Step {
    int row;
    std::vector<std::pair<int, int>> fetched;  // empty: answered from what is held
  };
  // A list of 300 rows, asked in this order.
  const std::vector<Step> steps = {
      {130, {{80, 179}}},  {160, {}}, {80, {}}, {30, {{0, 79}}},  // 80 and on are still held
      {179, {{129, 228}}},                                        // its slot went to row 79
      {299, {{249, 299}}},                                        // the list's end bounds the block
  };
  RowCache cache;
  Fetches source;
  for (const Step& step : steps) {
    source.asked.clear();
    const WT::RecordSetRow& row = cache.Get(step.row, 300, source.fetch());
    EXPECT_EQ(row.id, WT::RecordID(static_cast<std::uint32_t>(step.row))) << step.row;
    EXPECT_EQ(source.asked, step.fetched) << step.row;
  }
  source.asked.clear();
  cache.Clear();
  (void)cache.Get(160, 300, source.fetch());
  EXPECT_EQ(source.asked, (std::vector<std::pair<int, int>>{{110, 209}})) << "emptied";
  EXPECT_EQ(cache.Get(-1, 300, source.fetch()).id, WT::RecordSetRow{}.id) << "no row";
}

}  // namespace
