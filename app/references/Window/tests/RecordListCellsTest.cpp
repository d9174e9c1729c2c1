// The reference list's cells and columns as values: what each kind of field shows, the
// rating icons, search highlights, and the column choice of the header menu.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HVServices/FieldIds.h"
#include "app/core/Records/OZRecord.h"
#include "app/references/Window/List/OZListColumns.h"
#include "app/references/Window/List/OZRecordListCells.h"
#include "app/testsupport/ScopedHome.h"
#include "pf/Notification.h"
#include "pf/NotificationCenter.h"
#include "pf/test/TestRuntime.h"

namespace {

using Cells = OZRecordListCells;
using F = HVServices::Fields;
// Fills the unused positions of a column choice and also stands for the spacer column.
constexpr HVServices::FieldID kEmpty = OZListColumns::kEmptyField;

// A record with this one field filled; everything else stays as a new record has it.
OZRecord recordWith(HVServices::FieldID field, const std::wstring& text) {
  OZRecord r;
  r.SetField(field, CStyledString(text.c_str()));
  return r;
}

TEST(RecordListCells, TextCellsAreCutJoinedAndNamed) {
  pf::test::TestRuntime runtime;
  const std::wstring long300(300, L'x'), exact260(260, L'y');
  // A cut text is 258 characters plus three dots, 261 in all, while a text of exactly 260 is left
  // whole.
  EXPECT_EQ(Cells::trim(long300), std::wstring(258, L'x') + L"...");
  EXPECT_EQ(Cells::trim(exact260), exact260);
  // A combining mark stays with the character it belongs to.
  const std::wstring accented = std::wstring(257, L'a') + L"e\u0301" + std::wstring(40, L'b');
  // The e is character 258 and its accent 259, so a plain cut at 258 would strip the accent. The
  // cut moves one further to keep the pair together.
  EXPECT_EQ(Cells::trim(accented), std::wstring(257, L'a') + L"e\u0301...");

  OZListCellContext all;
  all.firstAuthorsOnly = false;
  // Names are stored with carriage returns between them and shown with semicolons. With
  // firstAuthorsOnly on, this would not be the full list.
  EXPECT_EQ(Cells::cell(recordWith(F::kAuthor, L"A\rB\rC"), F::kAuthor, all).text, L"A; B; C");
  // The join stops at the limit: 3 names of 100 characters give two joined, then the third.
  const std::wstring name(100, L'n');
  const std::wstring joined =
      Cells::cell(recordWith(F::kAuthor, name + L"\r" + name + L"\r" + name + L"\r" + name),
                  F::kAuthor, all)
          .text;
  // Three names and two separators make 304 characters, over the limit. The shown text is
  // therefore two names with their separators (204), 54 characters of the third, and the dots.
  EXPECT_EQ(joined, Cells::trim(name + L"; " + name + L"; " + name));

  // A title whose first line is empty shows nothing; the spacer column never shows text.
  EXPECT_EQ(Cells::cell(recordWith(F::kTitle, L"\rSecond"), F::kTitle, all).text, L"");
  // The record does have a title, so the empty text comes from the column and not from the data.
  EXPECT_EQ(Cells::cell(recordWith(F::kTitle, L"Words"), kEmpty, all).text, L"");

  // Type 0 is shown as Generic (13).
  OZListCellContext named;
  // The context supplies the type names, so no engine is needed. Every id but 13 is named by its
  // number, which shows exactly which id was asked for.
  named.typeName = [](HVServices::ReferenceTypeID id) {
    return id == 13 ? std::wstring(L"Generic") : std::wstring(L"Type ") + std::to_wstring(id);
  };
  OZRecord untyped;
  untyped.SetReferenceType(0);
  // The 0 has to become 13 before the name is looked up; otherwise the text would be "Type 0".
  EXPECT_EQ(Cells::cell(untyped, F::kType, named).text, L"Generic");
  untyped.SetReferenceType(17);
  EXPECT_EQ(Cells::cell(untyped, F::kType, named).text, L"Type 17");

  // A zero timestamp is unknown; another is a date.
  OZRecord dated;
  // The first time is when the record was added, the second when it was modified.
  dated.SetTimestamps(0, 1700000000);
  EXPECT_EQ(Cells::cell(dated, F::kAdded, all).text, L"Unknown");
  // The wording of the date is left open; it only has to be neither "Unknown" nor empty.
  EXPECT_NE(Cells::cell(dated, F::kModified, all).text, L"Unknown");
  EXPECT_FALSE(Cells::cell(dated, F::kModified, all).text.empty());
}

TEST(RecordListCells, RatingReadAndAttachmentIcons) {
  // Each started step of 20 is a star, so 20 gives one and 21 gives two. A fraction is dropped
  // first: 60.9 counts as 60 and gives three, where rounding it up would give four. Anything
  // outside 0 to 100 gives none.
  struct Case {
    const wchar_t* rating;
    int level;
  } cases[] = {{L"", 0},   {L"0", 0},   {L"1", 1},   {L"20", 1},  {L"21", 2},
               {L"50", 3}, {L"100", 5}, {L"150", 0}, {L"-20", 0}, {L"60.9", 3}};
  for (const Case& c : cases)
    EXPECT_EQ(Cells::ratingLevel(c.rating), c.level) << std::wstring(c.rating).size();

  // The arguments are the level, whether the row is selected and whether it is read-only. An
  // unrated row gets a picture only when selected and editable. The read-only variant appears only
  // in a selected row, and level 5 there uses the plain picture.
  EXPECT_EQ(Cells::ratingImage(0, false, false), "");
  EXPECT_EQ(Cells::ratingImage(3, false, true), "rated_3");
  EXPECT_EQ(Cells::ratingImage(0, true, false), "rated_0_selected");
  EXPECT_EQ(Cells::ratingImage(0, true, true), "");
  EXPECT_EQ(Cells::ratingImage(2, true, true), "rated_2_selected_ro");
  EXPECT_EQ(Cells::ratingImage(5, true, true), "rated_5");

  OZListCellContext plain;
  EXPECT_EQ(Cells::cell(recordWith(F::kRating, L"50"), F::kRating, plain).image, "rated_3");
  EXPECT_EQ(Cells::cell(recordWith(F::kRead, L"1"), F::kRead, plain).image, "read");
  EXPECT_EQ(Cells::cell(recordWith(F::kRead, L"0"), F::kRead, plain).image, "unread");
  EXPECT_EQ(
      Cells::cell(recordWith(F::kFileAttachments, L"ozdata:a.pdf"), F::kFileAttachments, plain)
          .image,
      "Attachments16");
  // The column stays an image column even for a record without a figure; only the image name is
  // empty.
  EXPECT_EQ(Cells::cell(OZRecord(), F::kFigure, plain).kind, OZListCell::Kind::Image);
  EXPECT_EQ(Cells::cell(OZRecord(), F::kFigure, plain).image, "");
  // The tip names what a click would do, so a read record offers "Unread". A record with no value
  // in the field counts as unread. Read-only lists and other columns have no tip.
  EXPECT_EQ(Cells::toolTip(recordWith(F::kRead, L"1"), F::kRead, false), L"Mark as Unread");
  EXPECT_EQ(Cells::toolTip(OZRecord(), F::kRead, false), L"Mark as Read");
  EXPECT_EQ(Cells::toolTip(OZRecord(), F::kRead, true), L"");
  EXPECT_EQ(Cells::toolTip(OZRecord(), F::kTitle, false), L"");
}

TEST(RecordListCells, HighlightsMarkTextColumnsOnly) {
  OZListCellContext any;
  any.highlight = true;
  any.terms = {L"gene"};
  any.highlightedField = Cells::kAnyFieldSearch;
  const OZRecord r = recordWith(F::kTitle, L"Genes and GENEtics");
  // Each pair is a start and a length. Case is ignored and a match may be part of a word: "Gene"
  // at 0 and "GENE" at 10, four characters each.
  EXPECT_EQ(Cells::cell(r, F::kTitle, any).highlights,
            (std::vector<std::pair<std::size_t, std::size_t>>{{0, 4}, {10, 4}}));
  // Icon columns and the spacer have no text to mark, so even a search over any field skips them.
  for (HVServices::FieldID field : {F::kRating, F::kRead, F::kFigure, F::kFileAttachments, kEmpty})
    EXPECT_FALSE(Cells::isHighlightedField(field, Cells::kAnyFieldSearch)) << field;
  EXPECT_TRUE(Cells::isHighlightedField(F::kYear, Cells::kAnyFieldSearch2));
  // A search in one field marks that field's column and no other.
  EXPECT_TRUE(Cells::isHighlightedField(F::kTitle, F::kTitle));
  EXPECT_FALSE(Cells::isHighlightedField(F::kYear, F::kTitle));
  // The terms are still set, so the switch alone has to suppress the marks.
  any.highlight = false;
  EXPECT_TRUE(Cells::cell(r, F::kTitle, any).highlights.empty());

  // A term cut through by the display limit is not marked.
  any.highlight = true;
  // The term takes positions 256 to 259 of a 310-character title. The cut at 258 leaves only its
  // first two letters, which no longer match.
  any.terms = {L"zzzz"};
  const OZRecord cut =
      recordWith(F::kTitle, std::wstring(256, L'a') + L"zzzz" + std::wstring(50, L'b'));
  EXPECT_TRUE(Cells::cell(cut, F::kTitle, any).highlights.empty());
}

TEST(RecordListColumns, HeaderMenuChoiceAddsAndRemovesFields) {
  pf::test::TestRuntime runtime;
  // A choice has a fixed number of positions, ten here, and the unused ones at the end hold the
  // empty field.
  auto padded = [](std::vector<HVServices::FieldID> f) {
    f.resize(OZListColumns::kPositions, kEmpty);
    return f;
  };
  // Fields 4, 3 and 41 are Author, Title and Year. Headings and widths list just these three,
  // shorter than the padded fields.
  OZListColumns::Choice shown{padded({4, 3, 41}), {L"Author", L"Title", L"Year"}, {100, 200, 50}};
  // Right-clicking the third column inserts before it; beyond the last appends nothing.
  auto added = OZListColumns::toggleField(shown, 13, L"Journal", 2);
  // Index 2 is Year, so Journal goes in front of it and Year moves on. The padding gives up one
  // place, which keeps the total at ten.
  EXPECT_EQ(added.fields, padded({4, 3, 13, 41}));
  EXPECT_EQ(added.headings[2], L"Journal");
  EXPECT_EQ(added.fields.size(), 10u);
  EXPECT_EQ(added.widths.size(), 10u);
  // With -1 as the clicked column the field goes after the last shown one, while index 7 lies in
  // the unused positions and changes nothing.
  EXPECT_EQ(OZListColumns::toggleField(shown, 13, L"Journal", -1).fields, padded({4, 3, 41, 13}));
  EXPECT_EQ(OZListColumns::toggleField(shown, 13, L"Journal", 7).fields, padded({4, 3, 41}));
  // A shown field goes and the others close up; icons get no heading.
  auto removed = OZListColumns::toggleField(shown, 3, L"Title", 0);
  EXPECT_EQ(removed.fields, padded({4, 41}));
  // Widths must move with their fields: Year's 50 slides from index 2 to 1 when Title goes.
  EXPECT_EQ(removed.widths[1], 50);
  // A heading is passed in, but field 34 is an icon column and its heading stays empty.
  EXPECT_EQ(OZListColumns::toggleField(shown, 34, L"File Attachments", 0).headings[0], L"");

  // Columns: fields 4 and 3 give two columns in that order; the rating column is 80 wide
  // at least.
  pf::TableView table(pf::Rect(0, 0, 600, 400));
  for (int i = 0; i < 5; ++i)
    table.addTableColumn(pf::make<pf::TableColumn>("old"));
  // The old columns have to be replaced, not added to, and the empty positions give no column, so
  // two remain.
  OZListColumns::applyColumns(table, padded({4, 3}), {L"Author", L"Title"},
                              std::vector<double>{120, 150});
  ASSERT_EQ(table.numberOfColumns(), 2);
  // A column's identifier is its field id as decimal text, which ties a table column back to its
  // field.
  EXPECT_EQ(table.tableColumns()[0]->identifier(), "4");
  EXPECT_EQ(table.tableColumns()[1]->identifier(), "3");
  EXPECT_EQ(table.tableColumns()[0]->width(), 120);
  // Field 72 is the rating. Its width of 50 is raised to 80, while the 120 given below is above
  // the minimum and kept.
  OZListColumns::applyColumns(table, padded({72, 4}), {L"Rating", L"Author"},
                              std::vector<double>{50, 100});
  EXPECT_EQ(table.tableColumns()[0]->width(), 80);
  OZListColumns::applyColumns(table, padded({72, 4}), {L"Rating", L"Author"},
                              std::vector<double>{120, 100});
  EXPECT_EQ(table.tableColumns()[0]->width(), 120);
  // The last column fills the table.
  EXPECT_GT(table.tableColumns()[1]->width(), 100);
}

TEST(RecordListColumns, StoredChoiceRoundTripsAndIsAnnounced) {
  pf::test::TestRuntime runtime;
  apptest::ScopedHome home;
  std::vector<std::int64_t> flags;
  // The observer writes into flags by reference; flags is declared first and so outlives it.
  auto watch = pf::NotificationCenter::defaultCenter().observe(
      OZListColumns::kPrefsChangeNotification, pf::Value(),
      [&](const pf::Notification& n) { flags.push_back(n.object().integerValue()); });
  std::vector<HVServices::FieldID> fields = {3, 4};
  fields.resize(OZListColumns::kPositions, kEmpty);
  std::vector<std::wstring> headings(fields.size());
  headings[0] = L"Title";
  headings[1] = L"Author";
  OZListColumns::setDisplayFields_headings(fields, headings);
  OZListColumns::setColumnWidths({300.7, 120});
  EXPECT_EQ(OZListColumns::GetDisplayFields(), fields);
  EXPECT_EQ(OZListColumns::GetDisplayHeaders(), headings);
  // Widths are kept as whole numbers with the fraction dropped, so 300.7 comes back as 300.
  EXPECT_EQ(OZListColumns::GetColumnWidths(), (std::vector<double>{300, 120}));
  // The two setters together announce the change once.
  EXPECT_EQ(flags, std::vector<std::int64_t>{2});

  // Stored columns of another count are not a choice: the defaults replace them, at once
  // and announced.
  flags.clear();
  // Three entries instead of ten: the setter accepts them, and it is the reading below that puts
  // the defaults in their place.
  OZListColumns::setDisplayFields_headings({3, 4, kEmpty}, {L"Title", L"Author", L""});
  EXPECT_EQ(OZListColumns::GetDisplayFields(),
            (std::vector<HVServices::FieldID>{kEmpty, 34, 4, 41, 3, kEmpty, 13, 69, 1, kEmpty}));
  // Headings are replaced together with the fields: index 2 now belongs to field 4, Author.
  EXPECT_EQ(OZListColumns::GetDisplayHeaders()[2], L"Author");
  // One announcement for the stored choice and one for the defaults that replaced it; reading the
  // headings afterwards adds no third.
  EXPECT_EQ(flags, (std::vector<std::int64_t>{2, 2}));
}

}  // namespace
