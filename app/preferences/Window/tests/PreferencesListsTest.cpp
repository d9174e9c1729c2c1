// The panels of lists: the change case and sorting word lists the engine keeps, the fields
// duplicates are compared by, and the reference list's columns with their validation, the
// upgrade of older forms, the empty columns moved back and the default widths.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "HVServices/FieldIds.h"
#include "Refloom/FindDuplicatesSpec.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/Window/DisplayFonts.h"
#include "app/preferences/Window/ChangeCaseDataSource.h"
#include "app/preferences/Window/CompareFieldsDataSource.h"
#include "app/preferences/Window/IgnoreInAuthorFieldsDataSource.h"
#include "app/preferences/Window/IgnoreInTitleFieldsDataSource.h"
#include "app/preferences/Window/PrefsTableView.h"
#include "app/preferences/Window/tests/PreferencesTestSupport.h"
#include "foundation/Common/TextRule.h"
#include "pf/Event.h"
#include "pf/ui/Window.h"

namespace {

using namespace prefstest;
using P = PreferencesController;
using pf::test::Ask;
using F = HVServices::Fields;
// The id these tests use for a column that shows no field.
constexpr HVServices::FieldID kEmpty = 0x5100;

std::vector<std::string> Words(const WordListDataSource& source) {
  std::vector<std::string> words;
  for (const pf::String& w : source.words())
    words.push_back(U(w));
  return words;
}

// ---- change case and sorting

TEST_F(PreferencesTest, AddedCaseWordsAreKeptInOrderIgnoringCaseAndStoredOnSave) {
  open(P::kChangeCasePanel);
  ChangeCaseDataSource& source = *prefs().changeCaseDataSource.get();
  // Emptied one word at a time: Remove goes off with the last.
  while (!source.words().empty()) {
    // Each pass selects row 0 again and relies on the click to remove it, since the loop ends only
    // when the array is empty.
    prefs().changeCaseTable.get()->selectRowIndexes_byExtendingSelection({0}, false);
    click(prefs().removeCaseButton);
  }
  EXPECT_FALSE(prefs().removeCaseButton.get()->isEnabled());
  EXPECT_EQ(prefs().changeCaseTable.get()->numberOfSelectedRows(), 0);
  // Typed in the reverse of the expected order, so the comparison below shows that adding a word
  // sorts it in and does not just append it.
  for (const char* word : {"usa", "DNA"}) {
    type(prefs().newWordTextField, word);
    EXPECT_TRUE(prefs().addCaseButton.get()->isEnabled());
    click(prefs().addCaseButton);
    EXPECT_FALSE(prefs().addCaseButton.get()->isEnabled());
  }
  EXPECT_EQ(Words(source), (std::vector<std::string>{"DNA", "usa"}));
  // DNA was added last and sorts to row 0, yet the selection stands at row 1, on usa.
  EXPECT_EQ(prefs().changeCaseTable.get()->selectedRow(), 1) << "the last row, not the word added";
  EXPECT_TRUE(prefs().isPanelDirty(P::kChangeCasePanel));
  save();
  // Closing and reopening makes the next check look at the words the panel loads after the save,
  // and the data source is fetched again for it.
  prefs().window()->close();
  open(P::kChangeCasePanel);
  EXPECT_EQ(Words(*prefs().changeCaseDataSource.get()), (std::vector<std::string>{"DNA", "usa"}));
}

TEST_F(PreferencesTest, AStopWordIsAddedOnceAsTypedAndBothListsAreSavedTogether) {
  open(P::kSortingPanel);
  IgnoreInAuthorFieldsDataSource& authors = *prefs().authorDataSource.get();
  ASSERT_EQ(Words(authors), (std::vector<std::string>{"The", "A", "An"})) << "the factory list";
  type(prefs().authorTextField, "The");
  EXPECT_FALSE(prefs().addAuthorButton.get()->isEnabled()) << "already listed";
  type(prefs().authorTextField, "the");
  EXPECT_TRUE(prefs().addAuthorButton.get()->isEnabled()) << "letter case counts";
  click(prefs().addAuthorButton);
  EXPECT_EQ(Words(authors), (std::vector<std::string>{"The", "A", "An", "the"})) << "not sorted";
  // Only one save follows the edits to the two lists, so both must come back changed after the
  // window is reopened.
  type(prefs().titleTextField, "Les");
  click(prefs().addTitleButton);
  save();
  prefs().window()->close();
  open(P::kSortingPanel);
  EXPECT_EQ(Words(*prefs().authorDataSource.get()),
            (std::vector<std::string>{"The", "A", "An", "the"}));
  EXPECT_EQ(Words(*prefs().titleDataSource.get()),
            (std::vector<std::string>{"The", "A", "An", "Les"}));
  // The defaults replace both lists with the factory's; Save stores them.
  prefs().doSetDefault(nullptr);
  save();
  prefs().window()->close();
  open(P::kSortingPanel);
  EXPECT_EQ(Words(*prefs().titleDataSource.get()), (std::vector<std::string>{"The", "A", "An"}));
}

// ---- duplicates

TEST_F(PreferencesTest, DuplicateFieldsAreTheBoxesTickedAndOnlyTheirColumnTicks) {
  open(P::kDuplicatesPanel);
  // Puts the ticks into a known state before they are listed.
  prefs().doSetDefault(nullptr);
  CompareFieldsDataSource& source = *prefs().duplicatesDataSource.get();
  // The ticks and the names are parallel arrays; the loop below reads both with one index, so a
  // difference in length must stop the test here.
  ASSERT_EQ(source.checkBoxValues().size(), source.fieldnames().size());
  std::vector<std::string> ticked;
  for (std::size_t i = 0; i < source.checkBoxValues().size(); ++i)
    if (source.checkBoxValues()[i] == "1") ticked.push_back(U(source.fieldnames()[i]));
  EXPECT_EQ(ticked, (std::vector<std::string>{"Reference Type", "Author", "Year", "Title"}));
  EXPECT_EQ(prefs().dup_MatchSpace.get()->selectedRow(), 1);
  EXPECT_FALSE(stored("duplicatesSelectedFields")) << "nothing stored by the defaults";

  // A click in the names' column ticks nothing; one in the boxes' column toggles its row.
  PrefsTableView& table = *prefs().dup_fieldsAndChecksTable.get();
  // Clicks the middle of a cell. A cell at (0, 32) that is 20 wide and 16 high gives (10, 40) in
  // the table's coordinates, which is converted before it goes into the event.
  const auto clickCell = [&](long column, long row) {
    const pf::Rect cell = table.frameOfCellAtColumn_row(column, row);
    const pf::Point at = table.convertPointTo(
        pf::Point{cell.minX() + cell.width() / 2, cell.minY() + cell.height() / 2}, nullptr);
    pf::Event e;
    e.type = pf::EventType::LeftMouseDown;
    e.x = at.x;
    e.y = at.y;
    e.clickCount = 1;
    table.mouseDown(e);
  };
  // Starts the clicks from a reverted panel, so that the dirty checks below depend on them and not
  // on the defaults set earlier.
  prefs().doRevertPanel(nullptr);
  clickCell(1, 2);
  EXPECT_FALSE(prefs().isPanelDirty(P::kDuplicatesPanel));
  EXPECT_EQ(source.checkBoxValues()[2], "1");
  // Row 2 is the year: of the four fields ticked by default it is the one absent from the saved
  // list below.
  clickCell(0, 2);
  EXPECT_EQ(source.checkBoxValues()[2], "0") << U(source.fieldnames()[2]);
  EXPECT_TRUE(prefs().isPanelDirty(P::kDuplicatesPanel));
  save();
  Refloom::FindDuplicatesSpec spec;
  // The spec is read only after a result of 0, and then only its first `count` fields are
  // compared.
  ASSERT_EQ(GetPrefsService()->raw_GetFindDuplicates(&spec), 0);
  EXPECT_EQ(std::vector<HVServices::FieldID>(spec.fields, spec.fields + spec.count),
            (std::vector<HVServices::FieldID>{F::kType, F::kAuthor, F::kTitle}));

  // Every box off: an empty list of fields is stored.
  for (std::string& v : source.checkBoxValues())
    v = "0";
  // The boxes were changed in the array, without the click that marks the panel, so the mark is
  // set by hand before saving.
  prefs().setPanelDirty(P::kDuplicatesPanel);
  save();
  ASSERT_EQ(GetPrefsService()->raw_GetFindDuplicates(&spec), 0);
  EXPECT_EQ(spec.count, 0);
}

// ---- display fields

std::vector<HVServices::FieldID> Ten(std::initializer_list<HVServices::FieldID> first) {
  // Pads with empty columns up to ten: Ten({3}) is field 3 followed by nine empty ones. A longer
  // list would be cut to ten.
  std::vector<HVServices::FieldID> fields(first);
  fields.resize(10, kEmpty);
  return fields;
}

pf::Value::Array Numbers(const std::vector<HVServices::FieldID>& ids) {
  pf::Value::Array out;
  for (HVServices::FieldID id : ids)
    out.emplace_back(static_cast<std::int64_t>(id));
  return out;
}

// Numbers the texts from 1, so index 0 of Texts(8, "Old ") is "Old 1" and index 7 is "Old 8".
pf::Value::Array Texts(std::size_t n, const char* prefix) {
  pf::Value::Array out;
  for (std::size_t i = 0; i < n; ++i)
    out.emplace_back(std::string(prefix) + std::to_string(i + 1));
  return out;
}

// The columns at indexes 0, 5 and 9 are empty. The upgrade cases below are compared against this
// layout, since places they do not fill keep these values.
const std::vector<HVServices::FieldID> kDefaultColumns = {kEmpty, 34, 4,  41, 3,
                                                          kEmpty, 13, 69, 1,  kEmpty};

TEST_F(PreferencesTest, StoredColumnsOfTheWrongFormGiveWayToAnUpgradeOrTheDefaults) {
  auto& defaults = Refloom::ApplicationUserDefaults();
  // Removes the keys with the suffix as well as the older ones without it, so that no case reads
  // columns left by the one before.
  const auto clear = [&] {
    for (const char* key : {"displayFields.v16", "displayHeadings.v16", "displaySize.v16",
                            "displayFields", "displayHeadings", "displaySize"})
      defaults.removeObjectForKey(key);
  };
  // Nothing stored: the defaults, their widths, announced once.
  clear();
  // Reading the columns is what causes the announcement checked next; nothing has been saved or
  // edited at this point.
  EXPECT_EQ(P::GetDisplayFields(), kDefaultColumns);
  EXPECT_EQ(posted, (std::vector<std::int64_t>{2}));
  ASSERT_TRUE(P::GetColumnWidths());
  EXPECT_EQ(P::GetColumnWidths()->size(), 10u);
  // Ten fields and nine headings: the defaults again.
  store("displayFields.v16", pf::Value(Numbers(Ten({3}))));
  store("displayHeadings.v16", pf::Value(Texts(9, "H")));
  // Field 3 was stored as the first column and must not show up: the fields are not used when the
  // headings do not match them in number.
  EXPECT_EQ(P::GetDisplayFields(), kDefaultColumns);
  // Eight old columns: columns 2 to 5 and 7 to 10, with their widths.
  clear();
  store("displayFields", pf::Value(Numbers({4, 41, 3, 13, 2, 12, 15, 39})));
  store("displayHeadings", pf::Value(Texts(8, "Old ")));
  store("displaySize",
        pf::Value(pf::Value::Array{pf::Value(std::int64_t(101)), pf::Value(std::int64_t(102))}));
  // Old indexes 0 to 3 go to 1 to 4, and old indexes 4 to 7 go to 6 to 9. Field 2, at old index 4,
  // therefore lands at index 6, while indexes 0 and 5 stay empty.
  EXPECT_EQ(P::GetDisplayFields(),
            (std::vector<HVServices::FieldID>{kEmpty, 4, 41, 3, 13, kEmpty, 2, 12, 15, 39}));
  EXPECT_EQ(P::GetDisplayHeaders()[1], L"Old 1");
  // Widths move with their columns: the first old width, 101, belongs to index 1 now, and 102 to
  // index 2.
  EXPECT_EQ((*P::GetColumnWidths())[1], 101);
  EXPECT_EQ((*P::GetColumnWidths())[2], 102);
  // Five old columns: 2 to 5 and 7; the rest stay the defaults.
  clear();
  store("displayFields", pf::Value(Numbers({4, 41, 3, 13, 2})));
  store("displayHeadings", pf::Value(Texts(5, "Old ")));
  // The fifth old field, 2, replaces the default 13 at index 6; indexes 7 to 9 keep the default
  // 69, 1 and empty.
  EXPECT_EQ(P::GetDisplayFields(),
            (std::vector<HVServices::FieldID>{kEmpty, 4, 41, 3, 13, kEmpty, 2, 69, 1, kEmpty}));
  // Six old columns: no upgrade.
  clear();
  store("displayFields", pf::Value(Numbers({4, 41, 3, 13, 2, 12})));
  store("displayHeadings", pf::Value(Texts(6, "Old ")));
  EXPECT_EQ(P::GetDisplayFields(), kDefaultColumns);
  // A stored text holding a number is that number; one holding none the empty column.
  pf::Value::Array mixed = Numbers(Ten({4}));
  // Index 1 holds digits as text and is read as field 41; index 2 holds an empty array, which has
  // no number in it and is read as the empty column.
  mixed[1] = pf::Value("41");
  mixed[2] = pf::Value(pf::Value::Array{});
  store("displayFields.v16", pf::Value(mixed));
  store("displayHeadings.v16", pf::Value(Texts(10, "H")));
  EXPECT_EQ(P::GetDisplayFields(), Ten({4, 41, kEmpty}));
}

TEST(DisplayColumns, EmptyColumnsOfTheFirstEightMoveToTheirEnd) {
  // This test runs without the fixture, so it creates the runtime itself and keeps it until the
  // end of the scope.
  pf::test::TestRuntime runtime;
  const HVServices::FieldID A = 4, B = 41, C = 3, D = 13, E = 2, Fd = 12, G = 15;
  // In the first row the empties at indexes 1 and 5 gather at 6 and 7, while the one at 9 stays,
  // being outside the first eight. In the second row all eight are empty, and the first is set to
  // field 4 even though the tenth column already holds it. In the third a single empty moves from
  // index 0 to 7.
  const struct {
    std::vector<HVServices::FieldID> before, after;
  } rows[] = {
      {{A, kEmpty, B, C, D, kEmpty, E, Fd, G, kEmpty},
       {A, B, C, D, E, Fd, kEmpty, kEmpty, G, kEmpty}},
      {{kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, G, A},
       {4, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, G, A}},
      {{kEmpty, A, B, C, D, E, Fd, G, 39, 40}, {A, B, C, D, E, Fd, G, kEmpty, 39, 40}},
  };
  for (const auto& r : rows) {
    std::vector<HVServices::FieldID> fields = r.before;
    // Each heading is its field's number as text, and blank for an empty column, so a heading that
    // parts from its field can be noticed.
    std::vector<std::wstring> headings;
    for (HVServices::FieldID f : fields)
      headings.push_back(f == kEmpty ? L"" : std::to_wstring(f));
    // Reorders both vectors in place, which is why the fields were copied from the row first.
    P::sortUnused_newHeadings(fields, headings);
    EXPECT_EQ(fields, r.after);
    for (std::size_t i = 0; i < fields.size(); ++i) {
      // An empty column must bring its blank heading along; a number here would be the heading of
      // a field that has moved away.
      if (fields[i] == kEmpty) {
        EXPECT_EQ(headings[i], L"") << i;
      }
    }
  }
}

TEST_F(PreferencesTest, AColumnsDefaultWidthIsARunOfMsByItsOutputStyleNumber) {
  const double m = libraryListFont()->widthOfString(S("M"));
  // The title is field 4 of the output styles' numbering: 42 letters.
  EXPECT_NEAR(P::GetColumnWidthDefaults(F::kTitle), std::trunc(42 * m), 1);
  // This width and the next are the fixed 60, not a multiple of the measured letter.
  EXPECT_EQ(P::GetColumnWidthDefaults(F::kCustom8), 60) << "style number 33";
  EXPECT_EQ(P::GetColumnWidthDefaults(kEmpty), 60);
}

TEST_F(PreferencesTest, ChoosingAColumnsFieldSetsItsHeadingAndSaveStoresTheColumns) {
  open(P::kDisplayFieldsPanel);
  const auto& ids = prefs().orderedDisplayFieldIDs();
  // Turns a field into the index of its item in the column pop-ups, which follow the order of
  // these ids; -1 when the field is not among them.
  const auto indexOf = [&](HVServices::FieldID f) {
    for (std::size_t i = 0; i < ids.size(); ++i)
      if (ids[i] == f) return static_cast<long>(i);
    return -1L;
  };
  pf::PopUpButton& last = *prefs().displayColumnPopups[9].get();
  // The reference type's heading is "Ref Type", whatever the item says.
  last.chooseItemAtIndex(indexOf(F::kType));
  EXPECT_EQ(text(prefs().displayColumnHeadings[9]), "Ref Type");
  EXPECT_FALSE(prefs().displayColumnHeadings[9].get()->isHidden());
  // The figure's column has no heading to edit.
  last.chooseItemAtIndex(indexOf(F::kFigure));
  EXPECT_TRUE(prefs().displayColumnHeadings[9].get()->isHidden());
  // Choosing another field after the figure replaces the heading text again.
  last.chooseItemAtIndex(indexOf(F::kKeywords));
  EXPECT_EQ(text(prefs().displayColumnHeadings[9]), "Keywords");
  EXPECT_TRUE(prefs().isPanelDirty(P::kDisplayFieldsPanel));
  // The first column chosen empty: the others move up, column 8 becomes the empty one.
  prefs().displayColumnPopups[1].get()->chooseItemAtIndex(indexOf(kEmpty));
  click(prefs().displayAuthorsCheck);
  save();
  // Before the save the empties are at indexes 0, 1 and 5. The fields 4, 41, 3, 13 and 69 close up
  // into the first five places, the three empties fill 5 to 7, and the last two columns stay where
  // they are.
  EXPECT_EQ(P::GetDisplayFields(), (std::vector<HVServices::FieldID>{
                                       4, 41, 3, 13, 69, kEmpty, kEmpty, kEmpty, 1, F::kKeywords}));
  // One announcement covers the save, although several columns and a check box changed.
  EXPECT_EQ(posted, (std::vector<std::int64_t>{2}));
  EXPECT_EQ(stored("displayMultipleAuthors"), "1");
}

TEST_F(PreferencesTest, AStoredFieldTheListDoesNotOfferIsKeptBySave) {
  store("displayFields.v16", pf::Value(Numbers(Ten({4, 9999}))));
  pf::Value::Array headings = Texts(10, "H");
  store("displayHeadings.v16", pf::Value(headings));
  open(P::kDisplayFieldsPanel);
  // No item matches field 9999, so the pop-up has no selection.
  EXPECT_EQ(prefs().displayColumnPopups[1].get()->indexOfSelectedItem(), -1);
  // Nothing is edited; the mark alone makes the save go through the columns, including the one
  // whose pop-up has no selection.
  prefs().setPanelDirty(P::kDisplayFieldsPanel);
  save();
  // The save must keep the stored id instead of turning the missing selection into an empty column
  // or some other field.
  EXPECT_EQ(P::GetDisplayFields()[1], 9999);
}

TEST_F(PreferencesTest, TheDisplayFieldsDefaultsAreStoredAtOnce) {
  // Stores columns that differ from the defaults, so that the change made by doSetDefault can be
  // seen.
  store("displayFields.v16", pf::Value(Numbers(Ten({4}))));
  store("displayHeadings.v16", pf::Value(Texts(10, "H")));
  open(P::kDisplayFieldsPanel);
  // Drops what was announced up to here, so that the check below counts only the announcement made
  // by the defaults.
  posted.clear();
  prefs().doSetDefault(nullptr);
  // Read back with no save in between.
  EXPECT_EQ(P::GetDisplayFields(), kDefaultColumns);
  EXPECT_EQ(posted, (std::vector<std::int64_t>{2}));
  // The open panel follows as well: index 2 of the defaults is field 4, whose heading is "Author".
  EXPECT_EQ(text(prefs().displayColumnHeadings[2]), "Author");
}

}  // namespace
