#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "app/core/Window/DateControlCell.h"
#include "pf/test/TestRuntime.h"
#include "pf/ui/TableView.h"
#include "pf/ui/Window.h"

namespace {

pf::Date day(int y, int m, int d) {
  return pf::CalendarDay{y, m, d}.toDate();
}

// A table's side of an in-place edit: it ends the edit when the field editor reports it.
class EditingTable : public pf::Object, public DateEditingDelegate {
 public:
  bool refuse = false;
  std::vector<std::string> ended;
  pf::Weak<DateControlCell> cell;
  std::optional<bool> textShouldEndEditing(pf::TextView&) override { return !refuse; }
  void textDidEndEditing(const pf::Notification& n) override {
    auto editor = n.object().objectAs<pf::TextView>();
    ended.push_back(editor->string().displayUtf8() +
                    (n.userInfo().isNull() ? " (no movement)" : " (movement)"));
    if (auto c = cell.lock()) c->endEditing(editor.get());
  }
};

class DateCell : public ::testing::Test {
 protected:
  pf::test::TestRuntime runtime;
};

TEST_F(DateCell, TextIsYearMonthDayOnly) {
  auto cell = pf::make<DateControlCell>();
  cell->setStringValue(u"2026-12-14");
  EXPECT_EQ(cell->dateValue(), day(2026, 12, 14));
  for (const char16_t* other : {u"14-12-2026", u"2026/12/14", u"12/14/2026", u"tomorrow"}) {
    cell->setStringValue(other);
    EXPECT_EQ(cell->dateValue(), std::nullopt);
  }
}

TEST_F(DateCell, ThePickerEditsOverTheCellAndCommitsThroughTheFieldEditor) {
  auto window = pf::make<pf::Window>(pf::Rect(0, 0, 300, 200));
  auto table = pf::make<pf::TableView>(pf::Rect(0, 0, 300, 200));
  window->setContentView(table);
  auto editor = pf::make<pf::TextView>(pf::Rect());
  auto owner = pf::make<EditingTable>();
  auto cell = pf::make<DateControlCell>();
  owner->cell = pf::Weak<DateControlCell>(cell.get());
  cell->setDateValue(day(2026, 1, 2));

  cell->selectWithFrame_inView_editor_delegate_start_length(pf::Rect(10, 40, 100, 19), *table,
                                                            *editor, owner.get(), 0, 0);
  EXPECT_EQ(cell->datePicker()->frame(), pf::Rect(10, 40, 100, 19));
  cell->endEditing(editor.get());
  cell->editWithFrame_inView_editor_delegate_event(pf::Rect(10, 40, 100, 19), *table, *editor,
                                                   owner.get(), nullptr);
  DateControlView* picker = cell->datePicker();
  EXPECT_EQ(picker->frame(), pf::Rect(10, 37, 100, 19));  // three points higher
  EXPECT_EQ(picker->superview(), table.get());
  EXPECT_TRUE(cell->isEditing());

  // A redraw that pushes a value does not change the day being chosen.
  cell->setObjectValue(pf::Value(day(1999, 9, 9)));
  EXPECT_EQ(cell->dateValue(), day(2026, 1, 2));

  // The user picks a day; picker and cell agree.
  picker->setLocaleName("en_US");
  ASSERT_TRUE(picker->userEnterText(u"3/4/2026"));
  EXPECT_EQ(cell->dateValue(), day(2026, 3, 4));
  EXPECT_EQ(cell->interimDateValue(), day(2026, 3, 4));

  // Copying the cell while the picker is shown leaves a new picker in the same place.
  auto twin = cell->copy();
  EXPECT_EQ(twin->datePicker(), picker);
  EXPECT_NE(cell->datePicker(), picker);
  EXPECT_EQ(cell->datePicker()->superview(), table.get());
  EXPECT_EQ(cell->datePicker()->frame(), pf::Rect(10, 37, 100, 19));
  picker = cell->datePicker();
  picker->setTextStandin(editor.get());
  picker->setTextDelegate(owner.get());
  picker->setLocaleName("en_US");

  // A delegate that refuses keeps the focus in the picker.
  ASSERT_TRUE(window->makeFirstResponder(picker));
  owner->refuse = true;
  EXPECT_FALSE(window->makeFirstResponder(nullptr));
  EXPECT_EQ(window->firstResponder(), picker);
  EXPECT_TRUE(cell->isEditing());
  // Tabbing out: the picker's text goes into the field editor, the table ends the edit
  // without movement information and the cell takes the picker's day.
  owner->refuse = false;
  EXPECT_TRUE(window->makeFirstResponder(nullptr));
  EXPECT_EQ(editor->string(), u"3/4/26");
  ASSERT_EQ(owner->ended.size(), 1u);
  EXPECT_EQ(owner->ended.back(), "3/4/26 (no movement)");
  EXPECT_FALSE(cell->isEditing());
  EXPECT_EQ(cell->dateValue(), day(2026, 3, 4));
  EXPECT_EQ(picker->superview(), nullptr);
}

}  // namespace
