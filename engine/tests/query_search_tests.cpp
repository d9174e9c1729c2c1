// Searches run by the engine on a small library: a table of queries and the
// records they find, with accents, case and whole-word rules, every
// comparison, the connectors, the trash and lists, and the agreement of the
// word index with reading every record.

#include <random>

#include "HVServices/FieldIds.h"
#include "HVServices/FlatQueryEscape.h"
#include "engine/src/query/QueryContext.h"
#include "engine/src/query/TextMatcher.h"
#include "engine/src/storage/Schema.h"
#include "engine/src/storage/TextCodec.h"
#include "engine/src/storage/WordIndex.h"
#include "engine/tests/query_fixture.h"
#include "pf/XmlEscaping.h"

namespace OZ::Query::test {
namespace {

using F = HVServices::Fields;

// A name or value of a query, escaped for the flat query and then for XML.
std::string escaped(const std::string& text, HVServices::FlatQuery::Part part) {
  using Store::TextCodec;
  // The flat query's escape is the inner layer and XML's the outer one, because the query travels
  // as the text of an XML element. The flat query escape works on wide text, hence the trip from
  // UTF-8 to wide and back.
  return pf::xmlEscaped(
      TextCodec::toUtf8(HVServices::FlatQuery::escape(TextCodec::toWide(text), part)));
}

// Builds one criterion without parentheses of its own, so that callers can join several with
// connectors. The name stands in quotes and the value in brackets, which is why each has its own
// kind of escape. The comparison goes in as it is, so it must be plain operator text.
std::string term(const std::string& field, const std::string& comparison,
                 const std::string& value) {
  return "'" + escaped(field, HVServices::FlatQuery::Part::kName) + "' " + comparison + " [" +
         escaped(value, HVServices::FlatQuery::Part::kValue) + "]";
}

// A whole query of a single criterion. The options are letters: "c" for match case, "w" for whole
// words, "r" for an optional record number; left out, none of them applies.
std::string one(const std::string& field, const std::string& comparison, const std::string& value,
                const std::string& options = "") {
  return query("(" + term(field, comparison, value) + ")", options);
}

// Ten records that the tests name by number, counted from 1 in the order of the calls to add. A
// record put in between would shift the numbers after it and break the expected sets; a changed
// text can add or remove hits in tests far from here.
class QuerySearchTest : public QueryLibraryTest {
 protected:
  void SetUp() override {
    // The base set-up goes first: the calls to add below need its library. Record 1 has two
    // authors and two keywords, parted by \r, so that "IS" can be seen to match one line of a
    // field: "Smith, John" finds it although Müller comes first.
    QueryLibraryTest::SetUp();
    // 1
    add({{{F::kAuthor, L"M\u00FCller, Hans\rSmith, John"},
          {F::kTitle, L"Heart disease in the elderly"},
          {F::kYear, L"2001"},
          {F::kKeywords, L"cardiology\rDNA repair"},
          {F::kSecondaryTitle, L"The Harbour Letters"},
          {F::kRating, L"4"}}});
    // Record 2 spells Muller without the accent, so a search for either spelling finds records 1
    // and 2, even with match case.
    add({{{F::kAuthor, L"Muller, Anna"},
          {F::kTitle, L"DNA methylation and cancer"},
          {F::kYear, L"1999"},
          {F::kRating, L"2"}}});
    // Record 3 shows that ü is read as u and not as ue: Mueller is not found by "muller". Its
    // lower-case "dna" is the counterpart of record 2's "DNA", and its abstract holds "cat" at the
    // start and in the middle of words but never as a whole word.
    add({{{F::kAuthor, L"Mueller, Karl"},
          {F::kTitle, L"dna polymerase fidelity"},
          {F::kYear, L"2010"},
          {F::kAbstract, L"The catalog of concatenated cats."}}});
    // Smithson begins with "smith" without being that word, so whole words drop this record. The 7
    // in 1987 also makes it a hit for "7" in any field.
    add({{{F::kAuthor, L"Smithson, Jane"},
          {F::kTitle, L"The cat sat on the mat"},
          {F::kYear, L"1987"},
          {F::kKeywords, L"cats\rfelines"}}});
    // The notes carry the characters that the flat query and XML use themselves: brackets,
    // parentheses and an ampersand. The author sorts under a once the ring is dropped, so "less
    // than b" finds this record.
    add({{{F::kAuthor, L"\u00C5ngstr\u00F6m, Lars"},
          {F::kTitle, L"\u00C9lan vital: a review"},
          {F::kYear, L"2020"},
          {F::kNotes, L"Price: $5 [approx] (2020) & more"},
          {F::kUrl, L"https://example.org/a?b=c"}}});
    // The year "in press" is no number, so this record is in none of the year ranges, neither
    // below 2000 nor from 2001 up.
    add({{{F::kAuthor, L"O'Brien, Pat"},
          {F::kTitle, L"Concatenation of strings"},
          {F::kYear, L"in press"},
          {F::kAbstract, L"C:\\temp\\file path"}}});
    // The 13 after the fields is the reference type. This is the one record that "Generic" finds,
    // and the one in the library that "journal" leaves out.
    add({{{F::kAuthor, L"Smith, John"},
          {F::kTitle, L"Heart-rate variability"},
          {F::kYear, L"2001"}},
         13});
    // Matches "smith", "heart" and 2001 on purpose: if a search of the library let the trash in,
    // number 8 would turn up in many of the expected sets.
    const RecNo trashed =
        add({{{F::kAuthor, L"Smith, Trash"}, {F::kTitle, L"Heart attack"}, {F::kYear, L"2001"}}});
    // Only a year, so this is the record found by an empty title. Having no author, it is not
    // "less than b" either: a missing value is below nothing.
    add({{{F::kYear, L"1850"}}});
    // Greek in lower case with accents; the table looks for its first word in capitals.
    add({{{F::kTitle,
           L"\u0395\u03BB\u03BB\u03B7\u03BD\u03B9\u03BA\u03AC "
           L"\u03BA\u03B5\u03AF\u03BC\u03B5\u03BD\u03B1"},
          {F::kAuthor, L"Papadopoulos, Giorgos"}}});
    ASSERT_TRUE(lib->records().moveToTrash({trashed}).isOk());
  }
};

struct SearchCase {
  std::string xml;
  // Record numbers in ascending order. The whole set is compared, so an extra record fails a case
  // just as a missing one does.
  RecSet expected;
};

TEST_F(QuerySearchTest, QueriesFindExactlyTheirRecords) {
  // The moment record 5 was added, in seconds: four days of 86400 after the first record, since
  // each record comes a day after the one before. "Greater than or equal" therefore takes in
  // record 5 and "less than" stops at 4.
  const std::string day5 = "SSE-" + std::to_string(kFirstDay + 4 * 86400);
  // Some cases rest on finer rules. "FIELD BEGINS WITH smith" leaves out record 1, whose second
  // author is Smith, because only the start of the whole field counts. In the nested query, the
  // years give 2, 4, 9 and 5, and the AND then drops 9, which has no letter a. With "r", "7" finds
  // record 7 by its number and record 4 by its year.
  const SearchCase cases[] = {
      // Accents never matter; case only with match case.
      {one("Any Field", "CONTAINS", "m\xC3\xBCller"), {1, 2}},
      {one("Author", "CONTAINS", "MULLER"), {1, 2}},
      {one("Author", "CONTAINS", "MULLER", "c"), {}},
      {one("Author", "CONTAINS", "Muller", "c"), {1, 2}},
      {one("Author", "CONTAINS", "angstrom"), {5}},
      {one("Author", "CONTAINS", "\xC3\x85NGSTR\xC3\x96M"), {5}},
      {one("Title", "CONTAINS", "\xCE\x95\xCE\x9B\xCE\x9B\xCE\x97\xCE\x9D\xCE\x99\xCE\x9A\xCE\x86"),
       {10}},
      {one("Title", "CONTAINS", "elan"), {5}},
      {one("Title", "CONTAINS", "dna"), {2, 3}},
      {one("Title", "CONTAINS", "DNA", "c"), {2}},
      {one("Title", "CONTAINS", "dna", "c"), {3}},
      {one("Any Field", "CONTAINS", "dna"), {1, 2, 3}},
      // Pieces of words, and whole words.
      {one("Title", "CONTAINS", "cat"), {4, 6}},
      {one("Title", "CONTAINS", "cat", "w"), {4}},
      {one("Any Field", "CONTAINS", "cat", "w"), {4}},
      {one("Any Field", "CONTAINS", "cats"), {3, 4}},
      {one("Any Field", "CONTAINS", "ncat"), {3, 6}},
      {one("Any Field", "CONTAINS", "atenat"), {3, 6}},
      {one("Any Field", "CONTAINS", "of concat"), {3}},
      {one("Any Field", "CONTAINS", "zzzz"), {}},
      {one("Title", "WORD BEGINS WITH", "conc"), {6}},
      {one("Abstract", "WORD BEGINS WITH", "conc"), {3}},
      {one("Any Field", "WORD BEGINS WITH", "cat"), {3, 4}},
      {one("Title", "WORD BEGINS WITH", "at"), {}},
      {one("Title", "FIELD BEGINS WITH", "heart"), {1, 7}},
      {one("Title", "FIELD BEGINS WITH", "HEART-RATE"), {7}},
      {one("Title", "FIELD ENDS WITH", "elderly"), {1}},
      {one("Author", "FIELD BEGINS WITH", "smith"), {4, 7}},
      {one("Author", "FIELD BEGINS WITH", "smith", "w"), {7}},
      {one("Title", "IS", "the cat sat on the mat"), {4}},
      {one("Title", "IS", "cat"), {}},
      {one("Author", "IS", "Smith, John"), {1, 7}},
      {one("Title", "IS", ""), {9}},
      {one("Keywords", "IS", "dna repair"), {1}},
      // Text that the query syntax and XML must carry.
      {one("Notes", "CONTAINS", "[approx]"), {5}},
      {one("Notes", "CONTAINS", "(2020) & more"), {5}},
      {one("Notes", "CONTAINS", "$5"), {5}},
      {one("Abstract", "CONTAINS", "C:\\temp\\file"), {6}},
      {one("Author", "CONTAINS", "O'Brien"), {6}},
      {one("URL", "CONTAINS", "a?b=c"), {5}},
      {one("Journal", "CONTAINS", "harbour"), {1}},
      // Ranges: numbers when the value is one.
      {one("Year", "IS LESS THAN", "2000"), {2, 4, 9}},
      {one("Year", "IS GREATER THAN OR EQUAL TO", "2001"), {1, 3, 5, 7}},
      {one("Year", "IS LESS THAN OR EQUAL TO", "1999"), {2, 4, 9}},
      {one("Year", "IS GREATER THAN", "2010"), {5}},
      {one("Rating", "IS GREATER THAN", "3"), {1}},
      {one("Rating", "IS", "2"), {2}},
      {one("Author", "IS LESS THAN", "b"), {5}},
      // The record's own data.
      {one("Reference Type", "IS", "Generic"), {7}},
      {one("Reference Type", "CONTAINS", "journal"), {1, 2, 3, 4, 5, 6, 9, 10}},
      {one("Record Number", "IS", "3"), {3}},
      {one("Record Number", "IS GREATER THAN", "8"), {9, 10}},
      {one("Added to Library", "IS GREATER THAN OR EQUAL TO", day5), {5, 6, 7, 9, 10}},
      {one("Added to Library", "IS LESS THAN", day5), {1, 2, 3, 4}},
      // Connectors, left to right; OMIT is NOT; lower case reads too.
      {query("((" + term("Author", "CONTAINS", "smith") + ") OR (" +
             term("Title", "CONTAINS", "dna") + "))"),
       {1, 2, 3, 4, 7}},
      {query("((" + term("Author", "CONTAINS", "smith") + ") AND (" + term("Year", "IS", "2001") +
             "))"),
       {1, 7}},
      {query("((" + term("Author", "CONTAINS", "smith") + ") NOT (" +
             term("Title", "CONTAINS", "heart") + "))"),
       {4}},
      {query("((" + term("Author", "CONTAINS", "smith") + ") omit (" +
             term("Title", "CONTAINS", "heart") + "))"),
       {4}},
      {query("(((" + term("Year", "IS LESS THAN", "2000") + ") OR (" + term("Year", "IS", "2020") +
             ")) AND (" + term("Any Field", "CONTAINS", "a") + "))"),
       {2, 4, 5}},
      // A number also finds its record when the record number is optional.
      {one("Any Field", "CONTAINS", "7", "r"), {4, 7}},
      {one("Any Field", "CONTAINS", "7"), {4}},
  };
  for (const SearchCase& c : cases) {
    // Puts the query into the failure message, as the loop alone would not tell which case failed.
    SCOPED_TRACE(c.xml);
    EXPECT_EQ(search(c.xml), c.expected);
  }
}

TEST_F(QuerySearchTest, TrashAndLists) {
  EXPECT_EQ(search(one("Title", "CONTAINS", "heart"), Store::RecordScope::Trash), (RecSet{8}));
  EXPECT_EQ(search(one("Year", "IS", "2001"), Store::RecordScope::Trash), (RecSet{8}));
  // Record 8 is in the trash and 99 does not exist. Both are passed over without an error, so a
  // list can only narrow the scope and never widen it.
  const RecSet within{1, 2, 3, 8, 99};
  EXPECT_EQ(search(one("Title", "CONTAINS", "heart"), Store::RecordScope::Library, &within),
            (RecSet{1}));
  EXPECT_EQ(search(one("Year", "IS LESS THAN", "3000"), Store::RecordScope::Library, &within),
            (RecSet{1, 2, 3}));
  // An empty list is not the same as no list: a pointer to an empty set finds nothing, while a
  // null pointer searches the whole scope.
  const RecSet none;
  EXPECT_EQ(search(one("Title", "CONTAINS", "heart"), Store::RecordScope::Library, &none),
            RecSet{});
  // Dates within a list: a few records spread over the library, each looked up; a run of
  // records, read as a range of the table. Record 8 is in the trash, 10 added on day 10.
  const std::string day5 = "SSE-" + std::to_string(kFirstDay + 4 * 86400);
  const std::string added = "Added to Library";
  // Record 2 was added too early and 8 is in the trash, which leaves 10.
  const RecSet spread{2, 8, 10};
  EXPECT_EQ(
      search(one(added, "IS GREATER THAN OR EQUAL TO", day5), Store::RecordScope::Library, &spread),
      (RecSet{10}));
  // Records 3 and 4 come before the limit; 5 was added exactly on it and is left out.
  const RecSet run{3, 4, 5, 6, 7};
  EXPECT_EQ(search(one(added, "IS LESS THAN", day5), Store::RecordScope::Library, &run),
            (RecSet{3, 4}));
}

TEST_F(QuerySearchTest, BadQueriesAreRefused) {
  // An unknown field has an error code of its own; the other failures share kErrMemory. The 300
  // parentheses are balanced, so that query is refused for its depth and not for its syntax.
  const std::pair<std::string, std::int16_t> cases[] = {
      {one("No Such Field", "CONTAINS", "x"), HVServices::kErrNoProperty},
      {one("Title", "RESEMBLES", "x"), HVServices::kErrMemory},
      {query("('Title' CONTAINS [x"), HVServices::kErrMemory},
      {query("(('Title' CONTAINS [x]) XOR ('Title' CONTAINS [y]))"), HVServices::kErrMemory},
      {query(std::string(300, '(') + "'Title' CONTAINS [x]" + std::string(300, ')')),
       HVServices::kErrMemory},
      {one("Added to Library", "IS", "yesterday"), HVServices::kErrMemory},
      {"<OZQuery><FlatQuery>", HVServices::kErrMemory},
      {"<Other/>", HVServices::kErrMemory},
      {"", HVServices::kErrMemory},
  };
  for (const auto& [xml, code] : cases) {
    // Cut to 200 characters, since the deeply nested query would flood the message.
    SCOPED_TRACE(xml.substr(0, 200));
    Store::Status status = searchStatus(xml);
    EXPECT_EQ(status.code(), code) << status.message();
    EXPECT_FALSE(status.message().empty());
  }
}

TEST_F(QuerySearchTest, StructuredFieldIdsFindRenamedFields) {
  // The flat query names a field by a label the library no longer has; the
  // structured copy still knows its id.
  const std::string xml =
      "<OZQuery><MatchCase>0</MatchCase><MatchWholeWords>0</MatchWholeWords><UseIndexes>0</"
      "UseIndexes><RecNumOptional>0</RecNumOptional><FlatQuery>('Old Label' CONTAINS "
      "[harbour])</FlatQuery><StructuredQuery><terms><term order=\"1\"><boolean "
      "opID=\"20000\">AND</boolean><qualifier qualifierID=\"20005\">Contains</qualifier><field "
      "HVSfldID=\"13\">Old Label</field><text>harbour</text></term></terms></StructuredQuery></"
      "OZQuery>";
  // Only record 1 holds "harbour", in its secondary title, so the hit shows that the id 13 led to
  // that field.
  EXPECT_EQ(search(xml), (RecSet{1}));
}

TEST_F(QuerySearchTest, WholeWordsReadOnlyTheIndex) {
  // A single word compared without case: the index answers alone.
  EXPECT_EQ(search(one("Any Field", "CONTAINS", "cats")), (RecSet{3, 4}));
  // lastStats describes the latest search, so these checks must come before the next one.
  EXPECT_EQ(lastStats.rowsRead, 0);
  EXPECT_GE(lastStats.indexQueries, 1);
  // Match case needs the records' text, but only of the index's candidates.
  EXPECT_EQ(search(one("Title", "CONTAINS", "DNA", "c")), (RecSet{2}));
  // Records 2 and 3 have "dna" in the title in some case, and both are read to find that only 2
  // has capitals. Record 1 has "DNA" among its keywords only and is not read.
  EXPECT_EQ(lastStats.rowsRead, 2);
}

TEST_F(QuerySearchTest, NewAndChangedRecordsAreFoundAtOnce) {
  // Searched once before the record exists, so that the next search has to notice a new word and
  // cannot lean on what this one learned.
  EXPECT_EQ(search(one("Any Field", "CONTAINS", "obca")), RecSet{});
  const RecNo bobcat = add({{{F::kTitle, L"Bobcat habits"}}});
  EXPECT_EQ(search(one("Any Field", "CONTAINS", "obca")), (RecSet{bobcat}));
  Store::RecordData r;
  ASSERT_TRUE(lib->records().read(4, r).isOk());
  // Replaces the whole title, so the new words must be found and the old ones, "sat on", must be
  // gone.
  r.setField(F::kTitle, Store::StyledText(L"Wildcats of Scotland"));
  ASSERT_TRUE(lib->records().update(r).isOk());
  EXPECT_EQ(search(one("Title", "CONTAINS", "ldcat")), (RecSet{4}));
  EXPECT_EQ(search(one("Title", "CONTAINS", "sat on")), RecSet{});
}

TEST_F(QuerySearchTest, SearchesInsideATransactionThatRollsBack) {
  // A search made while a change is under way must not lose track of later
  // changes when that change is undone.
  Store::Status undone = lib->write([&]() -> Store::Status {
    EXPECT_EQ(search(one("Any Field", "CONTAINS", "ncat")), (RecSet{3, 6}));
    // Returning an error is what makes the write roll back; the search above ran inside it.
    return Store::Status::error(HVServices::kErrGeneric, "undo");
  });
  EXPECT_EQ(undone.code(), HVServices::kErrGeneric);
  EXPECT_EQ(search(one("Any Field", "CONTAINS", "ncat")), (RecSet{3, 6}));
  // The real test: a word added after the rollback must still reach a search that already ran
  // during the undone write.
  const RecNo bobcat = add({{{F::kTitle, L"Bobcat habits"}}});
  EXPECT_EQ(search(one("Any Field", "CONTAINS", "obca")), (RecSet{bobcat}));
}

TEST_F(QuerySearchTest, BulkImportsAreFoundBeforeAndAfterIndexing) {
  std::vector<Store::RecordData> batch;
  for (int i = 0; i < 150; ++i)
    batch.push_back(toRecord({{{F::kTitle, L"Imported zyzzogeton number " + std::to_wstring(i)}}}));
  std::vector<RecNo> created;
  ASSERT_TRUE(lib->records().importRecords(batch, &created).isOk());
  std::int64_t pending = 0;
  ASSERT_TRUE(lib->wordIndex().pendingCount(pending).isOk());
  // The numbers come from the import itself, so the test does not depend on where they start.
  const RecSet all(created.begin(), created.end());
  // Searched while the import may still wait for indexing, by a piece of a word and then by the
  // whole word; the answers must not depend on the index being up to date.
  EXPECT_EQ(search(one("Title", "CONTAINS", "zzogeto")), all);
  EXPECT_EQ(search(one("Title", "CONTAINS", "zyzzogeton", "w")), all);
  std::size_t indexed = 0;
  // Indexes in portions until a call reports that nothing was left, so the searches below run on a
  // finished index.
  do {
    ASSERT_TRUE(lib->wordIndex().indexPending(40, &indexed).isOk());
  } while (indexed > 0);
  EXPECT_EQ(search(one("Title", "CONTAINS", "zzogeto")), all);
  // Several words at once: "149" stands in the last imported title alone.
  EXPECT_EQ(search(one("Title", "CONTAINS", "zyzzogeton number 149", "w")),
            (RecSet{created.back()}));
}

// Every piece of every field, looked up through the index, finds what reading
// every record with the same comparison finds.
TEST_F(QuerySearchTest, IndexAgreesWithReadingEveryRecord) {
  // Adds letters that plain spelling turns into more than one, such as ß, æ, œ and the fi
  // ligature, where positions in the plain text and in the original drift apart.
  add({{{F::kTitle, L"Stra\u00DFe und Gr\u00FC\u00DFe: \u00E6sthetik, \u0153uvre"},
        {F::kAbstract, L"na\u00EFve caf\u00E9 r\u00E9sum\u00E9 \uFB01ne \u2167 x\u00B2"}}});
  std::vector<std::pair<RecNo, std::wstring>> texts;
  std::vector<RecNo> all;
  ASSERT_TRUE(lib->records().list(Store::RecordScope::Library, all).isOk());
  for (RecNo recno : all) {
    Store::RecordData r;
    ASSERT_TRUE(lib->records().read(recno, r).isOk());
    // Any Field covers the text fields; read status and rating are not words.
    for (const auto& [id, value] : r.fields)
      if (Store::Fields::isIndexed(id)) texts.emplace_back(recno, value.text());
  }
  // A fixed seed, so that a failure comes back with the same pieces on the next run.
  std::mt19937 random(7);
  int checked = 0;
  for (const auto& [recno, text] : texts) {
    // An empty text is skipped, as the remainder by its size below would divide by zero.
    for (int n = 0; n < 6 && !text.empty(); ++n) {
      const std::size_t start = random() % text.size();
      // Keeps the piece within the text and at most 8 characters long. In a text of 10 with start
      // 8, two characters remain, so the length is 1 or 2. The start is always below the size, so
      // the divisor is at least 1.
      const std::size_t length = 1 + random() % std::min<std::size_t>(8, text.size() - start);
      const std::wstring piece = text.substr(start, length);
      for (Comparison cmp : {Comparison::Contains, Comparison::WordBegins}) {
        for (bool whole : {false, true}) {
          RecSet expected;
          for (RecNo r : all) {
            // The slow answer to compare with: the same piece and comparison, without match case,
            // tried on the texts of each record directly.
            TextMatcher matcher(piece, cmp, false, whole);
            for (const auto& [rr, t] : texts) {
              if (rr == r && matcher.matches(t)) {
                expected.push_back(r);
                // One matching field is enough; going on would list the record twice.
                break;
              }
            }
          }
          const std::string utf8 = Store::TextCodec::toUtf8(piece);
          const std::string xml =
              one("Any Field", cmp == Comparison::Contains ? "CONTAINS" : "WORD BEGINS WITH", utf8,
                  whole ? "w" : "");
          SCOPED_TRACE(xml);
          EXPECT_EQ(search(xml), expected);
          ++checked;
        }
      }
    }
  }
  // Guards against a loop that compared next to nothing. Each text that is not empty gives 6
  // pieces in 4 variants, 24 checks, so five such texts are enough to pass.
  EXPECT_GT(checked, 100);
}

TEST_F(QuerySearchTest, ContextGoesWithTheLibrary) {
  (void)search(one("Any Field", "CONTAINS", "cat"));
  EXPECT_TRUE(QueryContext::exists(*lib));
  Store::Library* raw = lib.get();
  lib.reset();
  EXPECT_FALSE(QueryContext::exists(*raw));
}

}  // namespace
}  // namespace OZ::Query::test
