/*
 * Drives table behaviour at three levels: type-to-select over a read-only column, key handling in
 * a table that consults its delegate, and an editable two-column grid with copy, cut, paste and
 * click editing. A data source made by the test feeds the table, a key, mouse event or command
 * goes straight to the object under test, and the outcome is read from the selection, scroll
 * position, key log, source vectors or pasteboard. Rows have to be loaded before they are selected
 * or edited, and selection or editing has to be set before a paste, which takes its position from
 * them.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/core/Window/OZEditableTable.h"
#include "app/core/Window/OZKeyFriendlyTable.h"
#include "app/core/Window/OZTableSelectionBehavior.h"
#include "pf/test/TestRuntime.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/Pasteboard.h"
#include "pf/ui/ScrollView.h"
#include "pf/ui/TextField.h"
#include "pf/ui/Window.h"

namespace {

// One column of texts that counts how often it is asked for a value.
class Names : public pf::Object, public pf::TableViewDataSource {
 public:
  std::vector<std::string> values;
  long asked = 0;
  long numberOfRowsInTableView(pf::TableView&) override { return long(values.size()); }
  pf::Value tableView_objectValueForTableColumn_row(pf::TableView&, pf::TableColumn&,
                                                    long row) override {
    ++asked;
    return pf::Value(values[std::size_t(row)]);
  }
};

class GridTables : public ::testing::Test {
 protected:
  pf::test::TestRuntime runtime;

  // The table gets the address of names, so the caller's Ref must live as long as the table. The
  // tests declare it first, which makes it the last to be destroyed.
  pf::Ref<pf::TableView> tableOver(Names& names) {
    auto table = pf::make<pf::TableView>(pf::Rect(0, 0, 200, 100));
    table->addTableColumn(pf::make<pf::TableColumn>("name", 200));
    table->setDataSource(&names);
    table->reloadData();
    return table;
  }
  // The caller chooses the timestamp because type-to-select judges the pause between two keys by
  // it, so no test has to sleep.
  static pf::Event key(std::u16string chars, double at, std::uint64_t mods = 0,
                       std::uint16_t code = 0) {
    pf::Event e = pf::Event::keyDown(code, std::move(chars), mods);
    e.timestamp = at;
    return e;
  }
};

// The behaviour object keeps the typed prefix between calls, so the steps depend on their order
// and times: a gap of 0.3 extends the prefix, a gap of 1.1 starts a new one.
TEST_F(GridTables, TypeToSelectCollectsAPrefixAndFindsItLinearlyOrByHalves) {
  auto names = pf::make<Names>();
  names->values = {"banana", "Smith", "smaller", "apple", "Small", "zeta"};
  auto table = tableOver(*names);
  OZTableSelectionBehavior typing;

  typing.selectRowIn_with_use(*table, key(u"s", 1.0), 0);
  EXPECT_EQ(table->selectedRowIndexes(), (std::set<long>{1}));
  typing.selectRowIn_with_use(*table, key(u"m", 1.3), 0);  // "sm", any case
  EXPECT_EQ(typing.subString(), u"sm");
  EXPECT_EQ(table->selectedRowIndexes(), (std::set<long>{1}));
  // "Smith" drops out at the third letter. Of "smaller" in row 2 and "Small" in row 4, the earlier
  // row is taken.
  typing.selectRowIn_with_use(*table, key(u"a", 1.6), 0);  // "sma"
  EXPECT_EQ(table->selectedRowIndexes(), (std::set<long>{2}));
  typing.selectRowIn_with_use(*table, key(u"z", 2.7), 0);  // after a pause: "z"
  EXPECT_EQ(typing.subString(), u"z");
  EXPECT_EQ(table->selectedRowIndexes(), (std::set<long>{5}));
  typing.selectRowIn_with_use(*table, key(u"q", 4.0), 0);  // no match: nothing changes
  EXPECT_EQ(table->selectedRowIndexes(), (std::set<long>{5}));
  // After a gap of 2.0 a letter would start a new prefix. It still reads "q", so a function key
  // neither extends nor clears it.
  typing.selectRowIn_with_use(*table, key(u"\uF729", 6.0), 0);  // a function key is no letter
  EXPECT_EQ(typing.subString(), u"q");
  typing.selectRowIn_with_use(*table, key(u"a", 9.0), 7);  // no such column
  EXPECT_EQ(table->selectedRowIndexes(), (std::set<long>{5}));

  // A sorted column of 1000 names is searched in a few probes and the first match is taken.
  struct Case {
    const char* name;
    bool ascending;
    std::u16string prefix;
    long row;  // -1: nothing selected
  };
  // The rows follow from 100 names per letter. Ascending, B100 is row 100. Descending, row i holds
  // number 999 - i, so B199 is at row 800 and A099, the first name beginning with "a0", at row
  // 900. "0" sorts before A and "zz" after J, so neither has a row.
  const Case cases[] = {
      {"ascending, run of matches", true, u"B", 100},
      {"ascending, first row", true, u"a", 0},
      {"ascending, before every row", true, u"0", -1},
      {"ascending, after every row", true, u"zz", -1},
      {"descending, run of matches", false, u"b", 800},
      {"descending, last run", false, u"a0", 900},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto sorted = pf::make<Names>();
    for (int i = 0; i < 1000; ++i) {  // "A000".."A099", "B100".. ; 100 per letter
      int n = c.ascending ? i : 999 - i;
      char buf[8];
      std::snprintf(buf, sizeof buf, "%c%03d", 'A' + n / 100, n);
      sorted->values.push_back(buf);
    }
    auto t = tableOver(*sorted);
    OZTableSelectionBehavior behaviour;
    // Reads made while the table was being built must not count against the limit below.
    sorted->asked = 0;
    behaviour.selectSortedRowIn_with_use(*t, key(c.prefix, 1.0), 0);
    if (c.row < 0)
      EXPECT_EQ(t->numberOfSelectedRows(), 0);
    else
      EXPECT_EQ(t->selectedRowIndexes(), (std::set<long>{c.row}));
    // the order check reads two rows; then about log2(1000) probes and a walk back of < 100
    EXPECT_LT(sorted->asked, 150);
  }

  // All rows equal: the order cannot be told and the search is linear.
  auto same = pf::make<Names>();
  same->values = {"x", "x", "x"};
  auto t = tableOver(*same);
  EXPECT_EQ(
      OZTableSelectionBehavior::determineSortingOrder_of_col(*same, *t, *t->tableColumns()[0]), 0);
  OZTableSelectionBehavior behaviour;
  behaviour.selectSortedRowIn_with_use(*t, key(u"X", 1.0), 0);
  EXPECT_EQ(t->selectedRowIndexes(), (std::set<long>{0}));
}

// Plays the delegate that decides whether the table deals with a key itself. The flag is the
// answer given before a key is handled, and the list collects the characters of keys reported
// afterwards, so a test can see which keys took that route.
class KeyLog : public pf::Object, public OZKeyFriendlyTableDelegate {
 public:
  bool handle = true;
  std::vector<std::u16string> handled;
  std::optional<bool> tableView_shouldHandleKeyDown(pf::TableView&, const pf::Event&) override {
    return handle;
  }
  void tableView_didHandleKeyDown(pf::TableView&, const pf::Event& e) override {
    handled.push_back(e.characters);
  }
};

TEST_F(GridTables, AKeyFriendlyTableHandlesOnlyNavigationKeys) {
  auto names = pf::make<Names>();
  for (int i = 0; i < 50; ++i)
    names->values.push_back("row " + std::to_string(i));
  auto w = pf::make<pf::Window>(pf::Rect(0, 0, 200, 100));
  auto scroll = pf::make<pf::ScrollView>(pf::Rect(0, 0, 200, 100));
  w->setContentView(scroll);
  auto table = pf::make<OZKeyFriendlyTable>(pf::Rect(0, 0, 200, 100));
  table->addTableColumn(pf::make<pf::TableColumn>("name", 200));
  scroll->setDocumentView(table);
  table->setDataSource(names.get());
  table->reloadData();
  auto before = pf::make<pf::TextField>(pf::Rect(0, 0, 10, 10));
  auto after = pf::make<pf::TextField>(pf::Rect(0, 0, 10, 10));
  w->contentView()->addSubviews({before, after});
  // The chain runs before, table, after. Shift-Tab has no link of its own: it goes back to the
  // view whose next key view is the table.
  before->setNextKeyView(table.get());
  table->setNextKeyView(after.get());
  auto log = pf::make<KeyLog>();
  table->setDelegate(log.get());

  table->keyDown(key(u"\uF72B", 0));  // End
  EXPECT_EQ(table->lastScrolledRow(), 49);
  // Rows are 19 high, so 50 rows make 950, and with 100 visible the furthest scroll offset is 850.
  EXPECT_EQ(scroll->contentView()->bounds().origin.y, 50 * 19 - 100);
  table->keyDown(key(u"\uF729", 0));  // Home
  EXPECT_EQ(scroll->contentView()->bounds().origin.y, 0);
  table->keyDown(key(u"r", 0));  // a letter: only the delegate acts on it
  EXPECT_EQ(table->numberOfSelectedRows(), 0);
  EXPECT_EQ(log->handled, (std::vector<std::u16string>{u"\uF72B", u"\uF729", u"r"}));

  ASSERT_TRUE(w->makeFirstResponder(table.get()));
  table->keyDown(key(u"\t", 0, 0, 48));
  EXPECT_EQ(w->firstResponder(), after.get());
  ASSERT_TRUE(w->makeFirstResponder(table.get()));
  table->keyDown(key(u"\t", 0, pf::ShiftKeyMask, 48));
  EXPECT_EQ(w->firstResponder(), before.get());

  // A delegate that declines hands the key to the standard table: the down arrow selects.
  log->handle = false;
  table->selectRowIndexes_byExtendingSelection({3}, false);
  table->keyDown(key(u"\uF701", 0));
  EXPECT_EQ(table->selectedRowIndexes(), (std::set<long>{4}));
  EXPECT_EQ(log->handled.size(), 5u);  // the two Tabs were the table's too; not the arrow
}

// Two columns: tag and field template.
class Templates : public pf::Object, public OZEditableTableDataSource {
 public:
  // Indexed by column first, then by row. Both vectors must stay equally long, because a row is
  // the same index in each.
  std::vector<std::vector<pf::String>> data{{}, {}};
  std::optional<std::int32_t> type;
  // This name is also the pasteboard type of copied rows, so grids whose sources have different
  // names do not exchange them.
  std::string kind = "FilterTemplates";
  std::vector<std::vector<pf::String>>& tableViewData() override { return data; }
  std::string dataSourceClassName() const override { return kind; }
  std::optional<std::int32_t> referenceType() const override { return type; }
  void set(std::vector<std::pair<const char16_t*, const char16_t*>> rows) {
    data = {{}, {}};
    for (auto& [a, b] : rows) {
      data[0].emplace_back(a);
      data[1].emplace_back(b);
    }
  }
  std::vector<std::u16string> column(int i) const {
    std::vector<std::u16string> out;
    for (auto& s : data[std::size_t(i)])
      out.push_back(s.units());
    return out;
  }
};

// The pasteboard and source have initialisers in the class, so they exist when the constructor
// body passes them to the grid. Declared before the window and grid, they are also destroyed after
// them.
class EditableGrid : public GridTables {
 protected:
  EditableGrid() {
    window = pf::make<pf::Window>(pf::Rect(0, 0, 300, 300));
    grid = pf::make<OZEditableTable>(pf::Rect(0, 0, 300, 300));
    window->setContentView(grid);
    grid->addTableColumn(pf::make<pf::TableColumn>("tag", 97));
    grid->addTableColumn(pf::make<pf::TableColumn>("field", 197));
    grid->setPasteboard(pb);
    grid->setDataSource(source.get());
  }
  // Setting the source changes the vectors without the grid's knowledge, so the reload has to
  // follow.
  void load(std::vector<std::pair<const char16_t*, const char16_t*>> rows) {
    source->set(std::move(rows));
    grid->reloadData();
  }
  std::string plainText() { return pb->read(OZPasteboardSeam::kPlainTextType).value_or("<none>"); }

  std::shared_ptr<OZPasteboardSeam> pb = OZPasteboardSeam::inMemory();
  pf::Ref<Templates> source = pf::make<Templates>();
  pf::Ref<pf::Window> window;
  pf::Ref<OZEditableTable> grid;
};

TEST_F(EditableGrid, CopyWritesTabSeparatedLinesAndTheTypeItem) {
  load({{u"%A", u"Author"},
        {u"%T", u"Title"},
        {u"%D", u"Year"},
        {u"%J", u"Journal"},
        {u"%V", u"Volume"},
        {u"%P", u"Pages"}});
  // Four different bytes make the byte order visible: the item is eight bytes long, low byte 04
  // first, with four zero bytes after the type.
  source->type = 0x01020304;
  // Given as 5, 2 but copied in table order: row 2 (%D) comes before row 5 (%P).
  grid->selectRowIndexes_byExtendingSelection({5, 2}, false);
  grid->copy(nullptr);
  EXPECT_EQ(plainText(), "%D\tYear\n%P\tPages\n");
  // The length is spelled out because a string built from the literal alone would end at the first
  // zero byte.
  EXPECT_EQ(pb->read("FilterTemplates"), std::string("\x04\x03\x02\x01\0\0\0\0", 8));

  // Cut removes the rows, delete only clears them.
  grid->cut(nullptr);
  EXPECT_EQ(source->column(0), (std::vector<std::u16string>{u"%A", u"%T", u"%J", u"%V"}));
  grid->selectRowIndexes_byExtendingSelection({1}, false);
  grid->delete_(nullptr);
  // The cleared row stays in place, so there are still four rows and the later ones keep their
  // numbers.
  EXPECT_EQ(source->column(1),
            (std::vector<std::u16string>{u"Author", u"", u"Journal", u"Volume"}));
}

TEST_F(EditableGrid, PasteInsertsAfterTheAnchorAndReplacesAnEmptyOrSelectedRow) {
  struct Case {
    const char* name;
    long selected;    // -1: none
    long editColumn;  // -1: not editing
    bool emptyRow3;
    std::vector<std::u16string> tags;
  };
  // Two rows are pasted into five. Where row 3 gives way the result has 5 + 2 - 1 = 6 rows; where
  // it stays, 7.
  const Case cases[] = {
      {"row 3 selected: pasted rows replace it",
       3,
       -1,
       false,
       {u"0", u"1", u"2", u"%X", u"%Y", u"4"}},
      {"editing column 1 of an empty row 3: inserted after, the empty row goes",
       -1,
       1,
       true,
       {u"0", u"1", u"2", u"%X", u"%Y", u"4"}},
      {"editing column 0 of row 3: inserted before it, it stays",
       -1,
       0,
       false,
       {u"0", u"1", u"2", u"%X", u"%Y", u"3", u"4"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    load({{u"0", u"a"}, {u"1", u"b"}, {u"2", u"c"}, {u"3", u"d"}, {u"4", u"e"}});
    // Both cells are emptied before editing starts, so that the editor opens on a row with nothing
    // in it.
    if (c.emptyRow3) source->data[0][3] = source->data[1][3] = pf::String();
    pb->write({{"FilterTemplates", std::string(8, '\0')},
               {OZPasteboardSeam::kPlainTextType, "%X\tx\n%Y\ty\n"}});
    if (c.selected >= 0) grid->selectRowIndexes_byExtendingSelection({c.selected}, false);
    if (c.editColumn >= 0) grid->editColumn_row_withEvent_select(c.editColumn, 3, nullptr, true);
    grid->pasteAsPlainText(nullptr);
    EXPECT_EQ(source->column(0), c.tags);
    EXPECT_EQ(grid->numberOfRows(), long(c.tags.size()));
    // Editing and selection both steer a paste, so neither may carry over into the next case.
    grid->abortEditing();
    grid->deselectAll();
  }
}

TEST_F(EditableGrid, PasteTranslatesTheFieldColumnAndStopsAtALineOfAnotherShape) {
  load({{u"0", u"a"}});
  source->type = 7;
  grid->setTranslator([](const pf::String& text, std::int32_t from, std::int32_t to) {
    return pf::String::literal(text.displayUtf8() + " " + std::to_string(from) + "->" +
                               std::to_string(to));
  });
  // Only the grid's own type goes through this: 7 becomes 107, while the 3 read from the
  // pasteboard reaches the translator as it is.
  grid->setLocalTypeResolver([](std::int32_t global) { return global + 100; });
  // The second line has three fields for two columns, so the paste ends after %A and never reaches
  // %C.
  pb->write({{"FilterTemplates", std::string("\x03\0\0\0\0\0\0\0", 8)},
             {OZPasteboardSeam::kPlainTextType, "%A\tAuthor\n%B\tone\ttoo many\n%C\tnever\n"}});
  grid->selectRowIndexes_byExtendingSelection({0}, false);
  grid->pasteAsPlainText(nullptr);
  // The tag column is never translated; the bad line ends the paste and the selection stays.
  EXPECT_EQ(source->column(0), (std::vector<std::u16string>{u"0", u"%A"}));
  EXPECT_EQ(source->column(1), (std::vector<std::u16string>{u"a", u"Author 3->107"}));

  // Another kind of grid cannot take these rows.
  source->kind = "SearchAttributes";
  // The pasteboard still holds its rows under "FilterTemplates", so the renamed source finds none
  // of its own kind. The menu item is disabled, and the command called directly changes nothing
  // either.
  EXPECT_FALSE(grid->shouldHandlePaste());
  pf::MenuItem paste(u"Paste", pf::Selector("pasteAsPlainText:"));
  EXPECT_FALSE(grid->validateMenuItem(paste));
  grid->pasteAsPlainText(nullptr);
  EXPECT_EQ(source->column(0).size(), 2u);
  // Select All, like Copy, wants a selected row.
  pf::MenuItem selectAll(u"Select All", pf::Selector("selectAll:"));
  EXPECT_TRUE(grid->validateMenuItem(selectAll));
  grid->deselectAll();
  EXPECT_FALSE(grid->validateMenuItem(selectAll));
}

TEST_F(EditableGrid, WithoutAPasteboardOfItsOwnRowsGoToAndComeFromTheGeneralPasteboard) {
  grid->setPasteboard(nullptr);
  load({{u"%A", u"Author"}, {u"%T", u"Title"}});
  source->type = 0x01020304;
  grid->selectRowIndexes_byExtendingSelection({1}, false);
  grid->copy(nullptr);
  pf::Ref<pf::Pasteboard> general = pf::Pasteboard::general();
  EXPECT_EQ(general->stringForType(pf::Pasteboard::kStringType), "%T\tTitle\n");
  EXPECT_EQ(general->dataForType("FilterTemplates"),
            (pf::Value::Data{0x04, 0x03, 0x02, 0x01, 0, 0, 0, 0}));

  // Rows another grid of this kind put there paste here.
  (void)general->declareTypes({"FilterTemplates", pf::Pasteboard::kStringType}, nullptr);
  (void)general->setData(pf::Value::Data{0x04, 0x03, 0x02, 0x01, 0, 0, 0, 0}, "FilterTemplates");
  (void)general->setString("%X\tx\n", pf::Pasteboard::kStringType);
  // The selected row is replaced by the pasted one: %A gives way to %X, and %T stays.
  grid->selectRowIndexes_byExtendingSelection({0}, false);
  EXPECT_TRUE(grid->shouldHandlePaste());
  grid->pasteAsPlainText(nullptr);
  EXPECT_EQ(source->column(0), (std::vector<std::u16string>{u"%X", u"%T"}));
}

TEST_F(EditableGrid, AClickEditsAndReturnMovesDownWrappingToTheTop) {
  load({{u"0", u"a"}, {u"1", u"b"}, {u"2", u"c"}});
  EXPECT_EQ(grid->leftMostColumn(), 0);
  pf::Event up;
  up.type = pf::EventType::LeftMouseUp;
  up.x = 150;
  // Window coordinates count from the bottom, so this is 45 below the top. With rows of 19, row 2
  // covers 38 to 57, and x = 150 lies past the first column's 97.
  up.y = 300 - 45;  // row 2, right column
  grid->mouseDown(up);
  EXPECT_EQ(grid->numberOfSelectedRows(), 0);  // a plain press does nothing
  grid->mouseUp(up);
  EXPECT_EQ(grid->editedRow(), 2);
  EXPECT_EQ(grid->editedColumn(), 1);
  EXPECT_EQ(grid->selectedRowIndexes(), (std::set<long>{2}));
  grid->currentEditor()->setString(u"%Z");
  // 16 under this key is the Return movement, which stores the text and then sends editing on to
  // the next row.
  pf::Value movement = pf::Value::dictionary({{pf::TextField::TextMovementKey, pf::Value(16)}});
  grid->textDidEndEditing(movement);
  EXPECT_EQ(source->column(1)[2], u"%Z");
  EXPECT_EQ(grid->editedRow(), 0);     // past the last row: back to row 0
  EXPECT_EQ(grid->editedColumn(), 0);  // the left-most column
  // Any other end of editing only stores.
  grid->textDidEndEditing({});
  EXPECT_EQ(grid->editedRow(), -1);
}

}  // namespace
