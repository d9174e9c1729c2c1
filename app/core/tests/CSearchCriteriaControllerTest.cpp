// The criteria grid's controller with a window side that records what it is told: the
// row limits, "+" and "-", the messages of each change, the settings objects and the combo
// queries.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/core/Controllers/BusWire.h"
#include "app/core/Controllers/CSearchCriteriaController.h"
#include "app/testsupport/core/QuietWindowSide.h"
#include "app/testsupport/core/StubController.h"

namespace {

using Controller::ParameterVector;
using Grid = CSearchCriteriaController;
using namespace Controller::PrivateToControllerImplementations;

class Row : public apptest::StubController<CSearchCriteriaRow> {
 public:
  explicit Row(std::int64_t type, int* alive) : m_type(type), m_alive(alive) { ++*m_alive; }
  ~Row() override { --*m_alive; }
  std::int64_t GetPartCode() override { return m_type; }
  std::int64_t GetPartCount() override { return 2; }
  bool Click(std::int64_t, std::int64_t, bool) override { return changes; }
  bool changes = false;

 private:
  std::int64_t m_type;
  int* m_alive;
};

// The grid's own controller side with a window side that records what it is told.
class TestGrid : public apptest::QuietWindowSide<CSearchCriteriaController> {
 public:
  std::vector<std::pair<std::int64_t, ParameterVector>> told;
  std::vector<std::pair<std::int64_t, std::int64_t>> validated;
  std::int64_t focus = -1;
  std::int32_t minRows = 2, maxRows = 10;
  int alive = 0;
  bool refuse = false;

  std::int64_t Message(std::int64_t code, ParameterVector* params, bool) override {
    told.emplace_back(code, params ? *params : ParameterVector{});
    if (code == Controller::GridMsg::kFocusRow) return focus;
    return refuse ? 0 : 1;
  }
  std::int64_t AcceptMessage(std::int64_t code, ParameterVector* params) override {
    if (code == Controller::GridMsg::kComboName) {
      *Controller::Wire::Pointer<std::wstring>((*params)[2]) =
          L"item " + std::to_wstring((*params)[1]);
      return 1;
    }
    if (code == Controller::GridMsg::kComboCount) return 4;
    return CSearchCriteriaController::AcceptMessage(code, params);
  }
  Row* row(std::int64_t type = 7) { return new Row(type, &alive); }
  std::vector<CSearchCriteriaRow*> rows(int n) {
    std::vector<CSearchCriteriaRow*> out;
    for (int i = 0; i < n; ++i)
      out.push_back(row());
    return out;
  }
  std::vector<std::int64_t> codes() const {
    std::vector<std::int64_t> out;
    for (const auto& [code, params] : told)
      out.push_back(code);
    return out;
  }

 protected:
  bool get_row_limits(std::int32_t& least, std::int32_t& most) override {
    least = minRows;
    most = maxRows;
    return true;
  }
  CSearchCriteriaRow* make_new_row(std::int64_t type) override { return row(type); }
  std::int64_t part_code_for_row(std::int64_t) override { return 7; }
  void validate_control_states(std::int64_t part, std::int64_t row) override {
    validated.emplace_back(part, row);
  }
};

TEST(CSearchCriteriaControllerTest, InitializeAnnouncesTheRowsAndDisablesAtTheLimits) {
  TestGrid grid;
  ASSERT_TRUE(grid.Initialize(nullptr, grid.rows(2), true));
  ASSERT_EQ(grid.told.size(), 2u);
  EXPECT_EQ(grid.told[0], (std::pair<std::int64_t, ParameterVector>{Controller::GridMsg::kAddRows,
                                                                    {0, 2, 1, 7}}));
  EXPECT_EQ(grid.told[1], (std::pair<std::int64_t, ParameterVector>{
                              Controller::GridMsg::kEnableControl, {2, -8, 0}}));
  EXPECT_EQ(grid.validated, (std::vector<std::pair<std::int64_t, std::int64_t>>{{0, 0}}));

  TestGrid full;
  ASSERT_TRUE(full.Initialize(nullptr, full.rows(10), false));
  EXPECT_EQ(full.told[0].second.size(), 13u);  // one type per row
  EXPECT_EQ(full.told[1], (std::pair<std::int64_t, ParameterVector>{
                              Controller::GridMsg::kEnableControl, {1, -8, 0}}));

  // A window that refuses leaves the grid empty and the rows are not kept.
  TestGrid refused;
  refused.refuse = true;
  EXPECT_FALSE(refused.Initialize(nullptr, refused.rows(3), true));
  EXPECT_EQ(refused.RowCount(), 0u);
  EXPECT_EQ(refused.alive, 0);
}

TEST(CSearchCriteriaControllerTest, PlusAndMinusAddBelowAndRemoveWithinTheLimits) {
  TestGrid grid;
  ASSERT_TRUE(grid.Initialize(nullptr, grid.rows(2), true));
  grid.told.clear();
  grid.validated.clear();
  EXPECT_FALSE(grid.Click(Grid::kAddPart, 0, false));
  ASSERT_EQ(grid.RowCount(), 3u);
  EXPECT_EQ(grid.told.back(),
            (std::pair<std::int64_t, ParameterVector>{Controller::GridMsg::kAddRow, {1, 7}}));
  EXPECT_EQ(grid.validated, (std::vector<std::pair<std::int64_t, std::int64_t>>{{0, 1}, {1, 0}}));
  (void)grid.Click(Grid::kAddPart, 2, false);
  EXPECT_EQ(grid.told.back().second[0], 3);  // after the last row: at the end

  grid.validated.clear();
  (void)grid.Click(Grid::kRemovePart, 3, false);
  (void)grid.Click(Grid::kRemovePart, 0, false);
  EXPECT_EQ(grid.RowCount(), 2u);
  // At the minimum nothing goes, and the states are still checked.
  grid.told.clear();
  grid.validated.clear();
  (void)grid.Click(Grid::kRemovePart, 1, false);
  EXPECT_EQ(grid.RowCount(), 2u);
  EXPECT_TRUE(grid.told.empty());
  EXPECT_EQ(grid.validated, (std::vector<std::pair<std::int64_t, std::int64_t>>{{2, 1}}));
  EXPECT_FALSE(grid.RemoveRow(0, true));
  EXPECT_TRUE(grid.AddRowAfter(1, true));
  EXPECT_FALSE(grid.AddRowAfter(5, true));
  EXPECT_FALSE(grid.AddRowAfter(-1, false));
  while (grid.RowCount() < 10)
    ASSERT_TRUE(grid.AddRowAfter(0, false));
  EXPECT_FALSE(grid.AddRowAfter(0, true));
  EXPECT_EQ(grid.alive, 10);
  grid.RemoveAllRows();
  EXPECT_EQ(grid.alive, 0);
  EXPECT_EQ(grid.codes().back(), Controller::GridMsg::kRemoveAllRows);
}

TEST(CSearchCriteriaControllerTest, PartsLabelsSettingsAndTheRowsOwnParts) {
  TestGrid grid;
  ASSERT_TRUE(grid.Initialize(nullptr, grid.rows(2), true));
  EXPECT_EQ(grid.PartCodesToRow(104, 0), -1);
  EXPECT_EQ(grid.PartCodesToRow(3, 1), 1);
  EXPECT_EQ(grid.PartCodesToRow(3, 2), -1);
  std::int64_t part = 9, sub = 9;
  EXPECT_TRUE(grid.RowToPartCodes(0, part, sub));
  EXPECT_EQ(part, 0);
  EXPECT_EQ(sub, 0);
  std::wstring label;
  EXPECT_TRUE(grid.GetLabel(1, 55, label));
  EXPECT_EQ(label, L"+");
  EXPECT_TRUE(grid.GetLabel(0, 0, label));
  EXPECT_EQ(label, L"Search Row");
  EXPECT_FALSE(grid.GetLabel(3, 7, label));

  Controller::ISettings* settings = nullptr;
  ASSERT_TRUE(grid.GetSettings(2, 1, &settings));
  std::int64_t width = 0, height = 0;
  EXPECT_TRUE(settings->GetDimensions(width, height));
  EXPECT_EQ(width, -10);
  EXPECT_EQ(height, -9);
  EXPECT_TRUE(settings->GetLabel(label));
  EXPECT_EQ(label, L"-");
  EXPECT_EQ(settings->GetResourceID(0, 0), -1);
  settings->Release();
  EXPECT_FALSE(grid.GetSettings(104, 0, &settings));

  // A row's part: a change it reports is checked.
  static_cast<Row*>(grid.RowAt(1))->changes = true;
  grid.validated.clear();
  EXPECT_TRUE(grid.Click(5, 1, false));
  EXPECT_EQ(grid.validated, (std::vector<std::pair<std::int64_t, std::int64_t>>{{5, 1}}));
  EXPECT_FALSE(grid.Click(5, 0, false));
  EXPECT_FALSE(grid.Click(200, 0, false));

  // Messages above the grid's own go to the focused row.
  constexpr std::int64_t kRowsCode = Controller::GridMsg::kLastGridCode + 75;
  ParameterVector none;
  grid.focus = -1;
  EXPECT_EQ(grid.CSearchCriteriaController::AcceptMessage(kRowsCode, &none), 0);
  grid.focus = 1;
  EXPECT_EQ(grid.CSearchCriteriaController::AcceptMessage(kRowsCode, &none), 1);
  EXPECT_EQ(
      grid.CSearchCriteriaController::AcceptMessage(Controller::GridMsg::kLastGridCode, &none), 0);
}

TEST(CSearchCriteriaControllerTest, ComboSettingsAskTheController) {
  TestGrid grid;
  EXPECT_EQ(IComboSettingsImp::CreateInstance(110, 0, nullptr), nullptr);
  EXPECT_EQ(ISearchCriteriaSettingsImp::CreateInstance(0, 0, nullptr), nullptr);
  IComboSettingsImp* combo = IComboSettingsImp::CreateInstance(110, 2, &grid);
  combo->AddRef();
  EXPECT_TRUE(combo->IsCueText(-1));
  EXPECT_FALSE(combo->IsCueText(0));
  std::wstring name;
  EXPECT_TRUE(combo->GetName(-1, name));
  EXPECT_EQ(name, L"item -1");
  EXPECT_EQ(combo->GetCount(), 4);
  std::int64_t part = 0, sub = 0;
  EXPECT_TRUE(combo->GetPartCodes(part, sub));
  EXPECT_EQ(part, 110);
  EXPECT_EQ(sub, 2);
  EXPECT_EQ(combo->GetResourceID(1, 0), -1);
  combo->Release();
}

}  // namespace
