/*
 * Tests the term lists of a library and the completion that a field editor builds on them, through
 * the engine's interfaces and on a real library. One part makes, links, fills, searches, imports
 * and exports lists, directly or by storing records whose fields are split into terms. The other
 * binds a completion parser to a list, parses a field's text, and checks the offered term and the
 * colours of terms the list lacks. The fixtures hold interfaces that belong to the open database,
 * so these are dropped before it closes and fetched again after a reopen. Two tests push the run
 * counts past what 16 bits hold.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <cwchar>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "HVServices/FieldIds.h"
#include "HVServices/IFormatServiceCallback.h"
#include "HVServices/IRecordList.h"
#include "HVServices/IString.h"
#include "HVServices/IWideString.h"
#include "HVServices/IWideStringList.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IAutoCompleteParser.h"
#include "Refloom/IParsedRecord.h"
#include "Refloom/IRecordParser.h"
#include "Refloom/ITermList.h"
#include "Refloom/ITermLists.h"
#include "engine/tests/engine_test_support.h"

namespace {

using F = HVServices::Fields;

using Ovalith::CBasePtr;
using Refloom::AutoComplete::ColorRunsRecord;
using Refloom::AutoComplete::CompletionRecord;
using Refloom::AutoComplete::ScrpSTElement;

std::wstring termText(HVServices::IWideString* s) {
  return s ? std::wstring(s->c_str()) : std::wstring(L"<none>");
}

class TermListsTest : public engine_test::EngineLibraryTest {
 protected:
  void SetUp() override {
    EngineLibraryTest::SetUp();
    // A fatal assertion in the base SetUp does not stop this function, and the lines below need an
    // open db.
    if (HasFatalFailure()) return;
    parser = extensionOf<Refloom::IRecordParser>(HVServices::ExtensionID::kRecordParser);
    ASSERT_TRUE(parser);
    ASSERT_EQ(extension->GetTermLists(db.get(), lists.Out()), 0);
  }
  void TearDown() override {
    // The lists belong to the database, so they are let go before the base fixture takes it down.
    lists = nullptr;
    EngineLibraryTest::TearDown();
  }

  // Looks the list up by its current name on each call. A name that is not found is recorded as a
  // failure and gives null.
  CBasePtr<Refloom::ITermList> list(const wchar_t* name) {
    CBasePtr<Refloom::ITermList> out;
    EXPECT_EQ(lists->FindTermList(name, out.Out()), 0) << ozcore::CEngineCall::LastMessage();
    return out;
  }
  // Reads the rows in list order. With the default column of -1 these are the terms themselves;
  // for a journal list, column 1 is the first abbreviation and 2 the second. A row that fails
  // keeps its place as "<failed>", so the rows after it do not shift.
  std::vector<std::wstring> terms(Refloom::ITermList* l, int column = -1) {
    std::vector<std::wstring> out;
    for (std::int64_t r = 0; r < l->GetTermCount(); ++r) {
      CBasePtr<HVServices::IWideString> t;
      const auto rc = column < 0 ? l->GetTerm(r, t.Out()) : l->GetJournalTerm(r, column, t.Out());
      out.push_back(rc == 0 ? termText(t.get()) : L"<failed>");
    }
    return out;
  }
  // A new record of these fields, stored with or without updating the term lists.
  std::string store(const std::vector<std::pair<int, std::wstring>>& fields, bool updateTerms) {
    CBasePtr<Refloom::IParsedRecord> record;
    EXPECT_EQ(parser->NewRecord(db.get(), record.Out()), 0);
    EXPECT_EQ(record->SetReferenceType(17), 0);
    HVServices::IFormatServiceCallback::TextAttributes look;
    for (const auto& [id, text] : fields) {
      // Each field's text goes between its own BeginField and EndField, in one piece of default
      // style.
      EXPECT_EQ(record->BeginField(id), 0);
      EXPECT_EQ(record->AddFieldText(id, text.c_str(), look), 0);
      EXPECT_EQ(record->EndField(id), 0);
    }
    CBasePtr<HVServices::IString> key;
    // The first argument of Save decides whether the linked lists learn the record's terms. Tests
    // pass 0 to have a record whose terms no list knows yet.
    EXPECT_EQ(record->Save(updateTerms ? 1 : 0, key.Out()), 0)
        << ozcore::CEngineCall::LastMessage();
    return key ? key->c_str() : std::string();
  }
  // Lists that a test fetched earlier belong to the closed database and must be looked up again by
  // name or field. parser is not tied to one database and stays.
  void reopen() {
    lists = nullptr;
    ASSERT_EQ(db->Close(), 0);
    db = nullptr;
    ASSERT_EQ(service->OpenDatabase(path().c_str(), 0, db.Out()), 0);
    ASSERT_EQ(extension->GetTermLists(db.get(), lists.Out()), 0);
  }
  // Each call gives a parser of its own, since a parser keeps its list and the last parsed text.
  // Sharing one would mix up two fields.
  CBasePtr<Refloom::IAutoCompleteParser> newParser() {
    return CBasePtr<Refloom::IAutoCompleteParser>(
        extensionOf<Refloom::IAutoCompleteParser>(HVServices::ExtensionID::kAutoComplete));
  }

  Refloom::IRecordParser* parser = nullptr;
  CBasePtr<Refloom::ITermLists> lists;
};

TEST_F(TermListsTest, ListsAreMadeRenamedDelimitedAndDeleted) {
  // A new library starts with three lists. The tests below use them by name: Authors, Journals and
  // Keywords.
  ASSERT_EQ(lists->GetCount(), 3);
  ASSERT_EQ(lists->CreateTermList(L"Methods", false, 0), 0);
  // The name alone must be unique: asking for a journal list this time does not make it another
  // one.
  EXPECT_EQ(lists->CreateTermList(L"Methods", true, 0), HVServices::kErrTermExists);
  EXPECT_EQ(lists->CreateTermList(L"", false, 0), HVServices::kErrNullParameter);
  ASSERT_EQ(lists->CreateTermList(L"Périodiques", true, 0), 0);
  // Three lists plus the two that were made; the two refused calls left nothing behind.
  EXPECT_EQ(lists->GetCount(), 5);

  CBasePtr<Refloom::ITermList> methods = list(L"Methods");
  ASSERT_TRUE(methods);
  EXPECT_FALSE(methods->IsJournalList());
  EXPECT_TRUE(list(L"Périodiques")->IsJournalList());
  EXPECT_TRUE(list(L"Authors")->IsAuthorList());
  EXPECT_FALSE(methods->IsAuthorList());

  // 0x121 goes in and 0x21 comes back.
  ASSERT_EQ(methods->SetDelimiterBits(0x21 | 0x100), 0);  // unknown bits are dropped
  ASSERT_EQ(methods->SetCustomDelimiters(L"|"), 0);
  EXPECT_EQ(methods->GetDelimiterBits(), 0x21);
  CBasePtr<HVServices::IWideString> delims;
  ASSERT_EQ(methods->GetCustomDelimiters(delims.Out()), 0);
  EXPECT_EQ(termText(delims.get()), L"|");

  // Renaming onto another list's name is refused, and the list can still be renamed afterwards.
  EXPECT_EQ(methods->SetName(L"Keywords"), HVServices::kErrTermExists);
  ASSERT_EQ(methods->SetName(L"Techniques"), 0);
  CBasePtr<HVServices::IWideString> name;
  ASSERT_EQ(methods->GetName(name.Out()), 0);
  EXPECT_EQ(termText(name.get()), L"Techniques");

  // A list linked to a names field takes whole lines.
  ASSERT_EQ(methods->LinkField(24), 0);
  // The answer was false before the link, so it follows from the linked field and not from how the
  // list was made.
  EXPECT_TRUE(methods->IsAuthorList());

  ASSERT_EQ(lists->DeleteTermList(L"Techniques"), 0);
  EXPECT_EQ(lists->GetCount(), 4);
  // The interface outlives its list. It then counts no terms and has no name, so a holder gets an
  // answer or an error code, not a stale list.
  EXPECT_EQ(methods->GetTermCount(), 0);
  CBasePtr<HVServices::IWideString> gone;
  EXPECT_EQ(methods->GetName(gone.Out()), HVServices::kErrNoProperty);
  EXPECT_EQ(lists->DeleteTermList(L"Techniques"), HVServices::kErrNoProperty);
}

TEST_F(TermListsTest, TermsKeepTheirOrderIgnoringCaseAndAccents) {
  CBasePtr<Refloom::ITermList> keywords = list(L"Keywords");
  std::int64_t row = -1;
  // row is overwritten by each call, so the check below sees the place of the last term, "Banana".
  for (const wchar_t* t : {L"zebra", L"Éclair", L"apple", L"eagle", L"Banana"})
    ASSERT_EQ(keywords->AddTerm(t, &row), 0) << ozcore::CEngineCall::LastMessage();
  EXPECT_EQ(row, 1);  // "Banana" after "apple"
  // "Éclair" is placed as "eclair": it follows "eagle" because c comes after a. Sorting by
  // character codes would put the capital B first and É last.
  EXPECT_EQ(terms(keywords.get()),
            (std::vector<std::wstring>{L"apple", L"Banana", L"eagle", L"Éclair", L"zebra"}));
  // A refused duplicate still reports a row, that of the term already there.
  EXPECT_EQ(keywords->AddTerm(L"eagle", &row), HVServices::kErrTermExists);
  EXPECT_EQ(row, 2);
  // An empty term, one of blanks alone and one with a line break are refused alike. A line break
  // cannot be part of a term, as it parts terms in a field.
  for (const wchar_t* bad : {L"", L"   ", L"two\rlines"})
    EXPECT_EQ(keywords->AddTerm(bad, &row), HVServices::kErrNullParameter) << bad;
  // 256 characters are too many for one term.
  EXPECT_EQ(keywords->AddTerm(std::wstring(256, L'x').c_str(), &row),
            HVServices::kErrNullParameter);
  EXPECT_FALSE(keywords->CanAddTerm(L"apple"));
  // Case is ignored for the order but not for identity, so "Apple" can stand beside "apple".
  EXPECT_TRUE(keywords->CanAddTerm(L"Apple"));

  EXPECT_EQ(keywords->DeleteTerm(L"nothing"), HVServices::kErrNoProperty);
  ASSERT_EQ(keywords->DeleteTerm(L"zebra"), 0);
  // Rows count in the list as it is before the call: apple, Banana, eagle, Éclair. Rows 0 and 2
  // are apple and eagle. Counting again after the first deletion would take Éclair instead.
  const std::uint64_t rows[] = {0, 2};
  ASSERT_EQ(keywords->DeleteTerms(2, rows), 0);
  EXPECT_EQ(terms(keywords.get()), (std::vector<std::wstring>{L"Banana", L"Éclair"}));
  const std::uint64_t unordered[] = {1, 0};
  // The rows must be given in rising order. Otherwise the call is refused as a whole, and both
  // terms are still there.
  EXPECT_EQ(keywords->DeleteTerms(2, unordered), HVServices::kErrMemory);
  EXPECT_EQ(keywords->GetTermCount(), 2);
}

TEST_F(TermListsTest, JournalEntriesHoldAFullNameAndThreeAbbreviations) {
  CBasePtr<Refloom::ITermList> journals = list(L"Journals");
  std::int64_t row = -1;
  ASSERT_EQ(journals->AddJournal(L"Journal of Bracken Chemistry", L"J Bracken Chem",
                                 L"J. Bracken Chem.", L"", &row),
            0);
  ASSERT_EQ(journals->AddJournal(L"Aster", L"", L"", L"", &row), 0);
  // "Aster" sorts before "Journal of Bracken Chemistry", so it takes row 0 and moves the other to
  // row 1.
  EXPECT_EQ(row, 0);
  // The full name decides whether an entry is a duplicate, even with another abbreviation. The
  // same texts are accepted as a replacement on the next line.
  EXPECT_FALSE(journals->CanAddJournal(L"Aster", L"C", L"", L""));
  EXPECT_TRUE(journals->CanReplaceJournal(L"Aster", L"C", L"", L""));
  // An abbreviation without a full name makes no entry.
  EXPECT_FALSE(journals->CanAddJournal(L"", L"Abbr", L"", L""));
  // A missing abbreviation is an empty text, not a failure, so the columns line up with the rows.
  EXPECT_EQ(terms(journals.get(), 1), (std::vector<std::wstring>{L"", L"J Bracken Chem"}));
  EXPECT_EQ(terms(journals.get(), 2), (std::vector<std::wstring>{L"", L"J. Bracken Chem."}));
  CBasePtr<HVServices::IWideString> none;
  // An entry has four texts, so 4 is past the last column.
  EXPECT_EQ(journals->GetJournalTerm(0, 4, none.Out()), HVServices::kErrMemory);
  // An edit removes exactly the old four texts; other texts keep the entry.
  EXPECT_EQ(journals->DeleteJournal(L"Aster", L"X", L"", L""), HVServices::kErrNoProperty);
  // Naming the entry by its four texts means that an edit made from outdated values finds nothing
  // and deletes nothing.
  ASSERT_EQ(journals->DeleteJournal(L"Aster", L"", L"", L""), 0);
  EXPECT_EQ(journals->GetTermCount(), 1);
}

TEST_F(TermListsTest, FindTermLeadsToTheRowOfTheTypedPrefix) {
  CBasePtr<Refloom::ITermList> authors = list(L"Authors");
  CBasePtr<Refloom::ITermList> journals = list(L"Journals");
  // The rows after this loop: 0 Doe, 1 Mueller, 2 Müller, 3 Smith. "Müller" is placed as "muller",
  // behind "mueller", because l comes after e.
  for (const wchar_t* t : {L"Smith, John", L"Müller, Anna", L"Mueller, Bernd", L"Doe, Jane"})
    ASSERT_EQ(authors->AddTerm(t, nullptr), 0);
  ASSERT_EQ(
      journals->AddJournal(L"Journal of Bracken Chemistry", L"J Bracken Chem", L"", L"", nullptr),
      0);
  ASSERT_EQ(journals->AddJournal(L"Tidewater", L"Tid", L"", L"", nullptr), 0);
  struct Case {
    Refloom::ITermList* list;
    const wchar_t* typed;
    // The row of the entry, also when an abbreviation matched: "j brack" leads to row 0, where the
    // journal with that abbreviation is.
    std::int64_t row;
    // The form that matched, which for a journal can be the full name or an abbreviation. Null
    // marks a case without a match, where the row stays -1.
    const wchar_t* term;
    // True when the typed text is the whole term. Case does not count: "doe, jane" is exact.
    bool exact;
  } cases[] = {
      {authors.get(), L"smi", 3, L"Smith, John", false},
      {authors.get(), L"MÜL", 2, L"Müller, Anna", false},
      {authors.get(), L"mul", 2, L"Müller, Anna", false},
      {authors.get(), L"mue", 1, L"Mueller, Bernd", false},
      {authors.get(), L"doe, jane", 0, L"Doe, Jane", true},
      {authors.get(), L"x", -1, nullptr, false},
      {journals.get(), L"journal of b", 0, L"Journal of Bracken Chemistry", false},
      {journals.get(), L"j brack", 0, L"J Bracken Chem", false},
      {journals.get(), L"TID", 1, L"Tidewater", false},
  };
  for (const Case& c : cases) {
    // -1 starts the search at the top of the list.
    std::int64_t row = -1;
    CBasePtr<HVServices::IWideString> term;
    bool starts = false;
    bool exact = false;
    ASSERT_EQ(c.list->FindTerm(c.typed, &row, term.Out(), &starts, &exact), 0) << c.typed;
    EXPECT_EQ(row, c.row) << c.typed;
    EXPECT_EQ(starts, c.term != nullptr) << c.typed;
    EXPECT_EQ(exact, c.exact) << c.typed;
    if (c.term) {
      EXPECT_EQ(termText(term.get()), c.term) << c.typed;
    }
  }
  // From a row, the next row with the prefix.
  std::int64_t row = 1;
  // Row 1, "Mueller, Bernd", begins with "mu" itself, yet 2 is the answer: the search starts
  // behind the row given. Outputs that are not wanted may be null.
  ASSERT_EQ(authors->FindTerm(L"mu", &row, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(row, 2);
}

TEST_F(TermListsTest, StoringARecordAddsItsTermsToTheLinkedLists) {
  store({{F::kAuthor, L"Doe, Jane\rRoe, Rick"},
         {F::kKeywords, L"heart; lung,  liver "},
         {F::kSecondaryTitle, L"Carrel"}},
        false);
  // The record is stored but no list has learned from it, so the terms below come from the second
  // store.
  EXPECT_EQ(list(L"Authors")->GetTermCount(), 0);
  store({{F::kAuthor, L"Doe, Jane\rRoe, Rick"},
         {F::kKeywords, L"heart; lung,  liver "},
         {F::kSecondaryTitle, L"Journal of Bracken Chemistry"},
         {F::kTertiaryTitle, L"J Bracken Chem"}},
        true);
  // A names field is split at line ends alone, so the commas inside the names do not part them.
  EXPECT_EQ(terms(list(L"Authors").get()), (std::vector<std::wstring>{L"Doe, Jane", L"Roe, Rick"}));
  // Split at the semicolon and the comma, trimmed of blanks, and then sorted, which puts liver
  // before lung.
  EXPECT_EQ(terms(list(L"Keywords").get()),
            (std::vector<std::wstring>{L"heart", L"liver", L"lung"}));
  CBasePtr<Refloom::ITermList> journals = list(L"Journals");
  // The two title fields make one entry: the secondary title is the full name and the tertiary
  // title the first abbreviation. The "Carrel" of the first record is missing, as that one was
  // stored without updating the lists.
  EXPECT_EQ(terms(journals.get()), (std::vector<std::wstring>{L"Journal of Bracken Chemistry"}));
  EXPECT_EQ(terms(journals.get(), 1), (std::vector<std::wstring>{L"J Bracken Chem"}));

  // A second record adds only what is new.
  store({{F::kAuthor, L"Doe, Jane\rPoe, Edgar"}}, true);
  // "Doe, Jane" is there already, so of the two authors just "Poe, Edgar" is added.
  EXPECT_EQ(list(L"Authors")->GetTermCount(), 3);

  // The same from chosen records and fields, with progress.
  CBasePtr<Refloom::ITermList> keywords = list(L"Keywords");
  const std::string key = store({{F::kTitle, L"Title; with, delimiters"}}, false);
  CBasePtr<HVServices::IRecordList> records;
  ASSERT_EQ(service->CreateRecordList(records.Out()), 0);
  ASSERT_EQ(records->AddRecordKey(key.c_str()), 0);
  // Field 3 holds the titles. It is not linked to this list, which shows that the caller's choice
  // of fields counts here, not the links.
  const std::int32_t fields[] = {3};
  std::int64_t added = 0;
  CBasePtr<engine_test::CancellingProgress> progress(new engine_test::CancellingProgress(100));
  ASSERT_EQ(keywords->AddTermsFromRecords(records.get(), 1, fields, &added, progress.get()), 0);
  // "Title; with, delimiters" falls into three terms by the delimiters of the Keywords list. With
  // heart, liver and lung that makes six.
  EXPECT_EQ(added, 3);
  EXPECT_EQ(progress->begun, 1);
  // One begin and one end for the whole update, so a progress display is closed again.
  EXPECT_EQ(progress->ended, 1);
  EXPECT_EQ(keywords->GetTermCount(), 6);

  // Terms the list holds, or that an earlier record of the same update brought, are not
  // counted again; a term differing only in case is a term of its own.
  const std::string second = store({{F::kTitle, L"with; Heart; fresh"}}, false);
  const std::string third = store({{F::kTitle, L"fresh; heart"}}, false);
  CBasePtr<HVServices::IRecordList> more;
  ASSERT_EQ(service->CreateRecordList(more.Out()), 0);
  ASSERT_EQ(more->AddRecordKey(second.c_str()), 0);
  ASSERT_EQ(more->AddRecordKey(third.c_str()), 0);
  ASSERT_EQ(keywords->AddTermsFromRecords(more.get(), 1, fields, &added, nullptr), 0);
  // From the second record "with" is held already, while "Heart" and "fresh" are new. From the
  // third "fresh" has just come and "heart" is held. That makes two, and the list grows from 6 to
  // 8.
  EXPECT_EQ(added, 2);
  EXPECT_EQ(keywords->GetTermCount(), 8);

  // A journal part without a field (0) keeps the later parts in their places; without a
  // full name's field nothing is added.
  const std::string journal =
      store({{F::kSecondaryTitle, L"Annals of Fen Studies"}, {F::kTertiaryTitle, L"Ann Fen Stud"}},
            false);
  CBasePtr<HVServices::IRecordList> one;
  ASSERT_EQ(service->CreateRecordList(one.Out()), 0);
  ASSERT_EQ(one->AddRecordKey(journal.c_str()), 0);
  // The position in this array says which part a field fills: full name, first abbreviation,
  // second abbreviation. The 0 leaves the first abbreviation out without moving the tertiary title
  // into its place.
  const std::int32_t gap[] = {F::kSecondaryTitle, 0, F::kTertiaryTitle};
  ASSERT_EQ(journals->AddTermsFromRecords(one.get(), 3, gap, &added, nullptr), 0);
  EXPECT_EQ(added, 1);
  std::int64_t row = -1;
  // The row is looked up, because the entry's place depends on the sort order and not on when it
  // was added.
  ASSERT_EQ(journals->FindTerm(L"Annals of Fen Studies", &row, nullptr, nullptr, nullptr), 0);
  CBasePtr<HVServices::IWideString> abbr1, abbr2;
  ASSERT_EQ(journals->GetJournalTerm(row, 1, abbr1.Out()), 0);
  ASSERT_EQ(journals->GetJournalTerm(row, 2, abbr2.Out()), 0);
  // A null string and an empty one are both accepted for the part left out.
  EXPECT_EQ(std::wstring(abbr1 ? abbr1->c_str() : L""), L"");
  EXPECT_EQ(std::wstring(abbr2->c_str()), L"Ann Fen Stud");
  const std::int32_t noName[] = {0, F::kTertiaryTitle};
  ASSERT_EQ(journals->AddTermsFromRecords(one.get(), 2, noName, &added, nullptr), 0);
  // An entry without a full name cannot exist, so nothing is added, yet the call succeeds and says
  // so with a count of zero.
  EXPECT_EQ(added, 0);
}

TEST_F(TermListsTest, AFieldsTermsComeOneByOneOrWholeAsTheFlagsAndItsListSay) {
  // The keywords hold a semicolon, a backslash, a line end and a comma, so that each setting below
  // splits the same text in another way.
  const std::string key = store({{F::kAuthor, L"Doe, Jane\rRoe, Rick\r"},
                                 {F::kKeywords, L" estuary ; tides\\dunes\rsalt, marsh "},
                                 {F::kTitle, L"On tides; and dunes"}},
                                false);
  CBasePtr<HVServices::IRecordList> all;
  ASSERT_EQ(db->GetAllRecords(all.Out()), 0);
  CBasePtr<Refloom::IParsedRecord> record;
  ASSERT_EQ(parser->ParseListRecord(all.get(), key.c_str(), record.Out()), 0);
  // Asks for one field's terms with the given flags and copies them. A null list reads as no
  // terms.
  auto entries = [&](HVServices::FieldID field, std::int32_t flags) {
    CBasePtr<HVServices::IWideStringList> list;
    EXPECT_EQ(record->GetFieldTerms(field, flags, list.Out()), 0)
        << ozcore::CEngineCall::LastMessage();
    std::vector<std::wstring> out;
    for (std::uint32_t i = 0; list && i < list->size(); ++i)
      out.push_back(list->item(static_cast<std::int32_t>(i)));
    return out;
  };
  using V = std::vector<std::wstring>;
  const std::int32_t plain = Refloom::kFieldTermsPlain;
  // The two flags choose independently which fields are split: kFieldTermsNames the names fields,
  // kFieldTermsOthers the rest. A field whose flag is missing comes back as one entry.
  const std::int32_t names = plain | Refloom::kFieldTermsNames;
  const std::int32_t others = plain | Refloom::kFieldTermsOthers;
  EXPECT_EQ(entries(F::kAuthor, names), (V{L"Doe, Jane", L"Roe, Rick"}));
  // Not split, but the line end after the last name is gone, so it does not show up as an empty
  // line.
  EXPECT_EQ(entries(F::kAuthor, others), (V{L"Doe, Jane\rRoe, Rick"}));
  // Keywords as their list splits them: the shipped list at semicolons and commas.
  EXPECT_EQ(entries(F::kKeywords, others), (V{L"estuary", L"tides\\dunes", L"salt", L"marsh"}));
  // In one piece, trimmed at both ends; the blanks and delimiters inside stay as typed.
  EXPECT_EQ(entries(F::kKeywords, names), (V{L"estuary ; tides\\dunes\rsalt, marsh"}));
  CBasePtr<Refloom::ITermList> keywords = list(L"Keywords");
  // 0x08 leaves the backslash as the one delimiter. A line end parts terms in any case: "salt,
  // marsh" still comes out separately, while its comma no longer splits it.
  ASSERT_EQ(keywords->SetDelimiterBits(0x08), 0);
  EXPECT_EQ(entries(F::kKeywords, others), (V{L"estuary ; tides", L"dunes", L"salt, marsh"}));
  // A field no list serves splits as a new list would, at semicolons and backslashes.
  ASSERT_EQ(lists->UnlinkField(F::kKeywords), 0);
  EXPECT_EQ(entries(F::kKeywords, others), (V{L"estuary", L"tides", L"dunes", L"salt, marsh"}));
  // The record has no text in this field. That gives an empty list and no error.
  EXPECT_EQ(entries(F::kPages, others), V{});
}

TEST_F(TermListsTest, LinksAndTermsSurviveAReopen) {
  ASSERT_EQ(lists->CreateTermList(L"Places", false, 0), 0);
  CBasePtr<Refloom::ITermList> places = list(L"Places");
  ASSERT_EQ(places->LinkField(16), 0);
  // A field is served by one list at a time, so a new link takes it away from the list that had
  // it.
  ASSERT_EQ(places->LinkField(7), 0);  // taken from Keywords
  EXPECT_EQ(places->LinkField(20485), HVServices::kErrNullParameter);
  ASSERT_EQ(places->AddTerm(L"Oslo", nullptr), 0);
  CBasePtr<Refloom::ITermList> none;
  // Asking for a field that no list serves is an error and leaves the pointer null.
  EXPECT_NE(lists->GetLinkedTermList(41, none.Out()), 0);
  EXPECT_FALSE(none);

  reopen();
  CBasePtr<Refloom::ITermList> linked;
  // Reaching the list through its field and not by name shows that the link itself was stored.
  ASSERT_EQ(lists->GetLinkedTermList(7, linked.Out()), 0);
  CBasePtr<HVServices::IWideString> name;
  ASSERT_EQ(linked->GetName(name.Out()), 0);
  EXPECT_EQ(termText(name.get()), L"Places");
  // GetLinkedFields is not told the size of the buffer, so it must have room for the most fields a
  // list can have. The count then says how many were filled in.
  std::vector<std::int32_t> fields(static_cast<std::size_t>(lists->GetMaxLinkedFields()));
  std::int16_t count = 0;
  ASSERT_EQ(linked->GetLinkedFields(&count, fields.data()), 0);
  fields.resize(static_cast<std::size_t>(count));
  // In the order in which they were linked, 16 and then 7, not by number.
  EXPECT_EQ(fields, (std::vector<std::int32_t>{F::kPlacePublished, F::kKeywords}));
  EXPECT_EQ(terms(linked.get()), (std::vector<std::wstring>{L"Oslo"}));
  ASSERT_EQ(list(L"Keywords")->GetLinkedFields(&count, fields.data()), 0);
  // The other end of the move: Keywords has lost field 7 and has no links left.
  EXPECT_EQ(count, 0);
  // Journal Article shows Place Published; a type id the table lacks shows nothing.
  EXPECT_TRUE(linked->IsLinkedForType(17));
  EXPECT_FALSE(linked->IsLinkedForType(99999));

  ASSERT_EQ(lists->UnlinkField(7), 0);
  EXPECT_NE(lists->GetLinkedTermList(7, linked.Out()), 0);
}

TEST_F(TermListsTest, TermFilesRoundTrip) {
  const std::filesystem::path in = dir.path() / "journals.txt";
  {
    // The inner block closes the stream, and so writes the file out, before the import opens it.
    std::ofstream f(in, std::ios::binary);
    // The input mixes what real files bring: a byte order mark, both kinds of line end, an empty
    // line, and entries with one, two and four parts. Colons part the full name from the
    // abbreviations.
    f << "\xEF\xBB\xBFJournal of Things:J Things:J. Things:JT\r\n"
         "Carrel\n"
         "\n"
         "Acta M\xC3\xA9"
         "ridiana:Acta Merid\n";
  }
  CBasePtr<Refloom::ITermList> journals = list(L"Journals");
  std::int64_t added = 0;
  ASSERT_EQ(journals->ImportTerms(in.wstring().c_str(), &added, nullptr), 0)
      << ozcore::CEngineCall::LastMessage();
  // Three entries from four lines, as the empty one is skipped. Importing the same file again adds
  // none, because the full names are there already.
  EXPECT_EQ(added, 3);
  ASSERT_EQ(journals->ImportTerms(in.wstring().c_str(), &added, nullptr), 0);
  EXPECT_EQ(added, 0);
  const std::filesystem::path out = dir.path() / "out.txt";
  ASSERT_EQ(journals->ExportTerms(out.wstring().c_str(), nullptr), 0);
  std::ifstream back(out, std::ios::binary);
  std::stringstream text;
  text << back.rdbuf();
  // Sorted by name, without a byte order mark, and with plain \n. Each line has three colons even
  // when parts are empty, as in "Carrel:::", so a part keeps its place when read back.
  EXPECT_EQ(text.str(),
            "Acta M\xC3\xA9"
            "ridiana:Acta Merid::\nCarrel:::\nJournal of Things:J Things:J. Things:JT\n");
  EXPECT_NE(journals->ImportTerms((dir.path() / "missing.txt").wstring().c_str(), &added, nullptr),
            0);
}

// What the field editor does with the parser, and what it relies on.
class CompletionTest : public TermListsTest {
 protected:
  void SetUp() override {
    TermListsTest::SetUp();
    // TermListsTest::SetUp can stop on a fatal assertion of its own, and list() below needs lists.
    if (HasFatalFailure()) return;
    authors = list(L"Authors");
    keywords = list(L"Keywords");
    // In list order these are Doe, Müller, Smith, Smithers. The two Smiths share a prefix, so the
    // tests can see which one is offered and step from one to the other.
    for (const wchar_t* t : {L"Smith, John", L"Smithers, Odalys", L"Müller, Anna", L"Doe, Jane"})
      ASSERT_EQ(authors->AddTerm(t, nullptr), 0);
  }
  // Parses with the caret at the end; the completion and the colours answered.
  CompletionRecord parse(Refloom::IAutoCompleteParser* p, const std::wstring& text,
                         const std::uint8_t* current = nullptr,
                         const std::uint8_t** colors = nullptr) {
    CompletionRecord record;
    // The record goes in as well as out: the parser reads the caret from it and writes the
    // completion into it.
    record.caret = static_cast<std::int32_t>(text.size());
    // Stays null when the parser has no colours to report, so callers can tell "nothing to change"
    // from a record.
    const std::uint8_t* answered = nullptr;
    EXPECT_EQ(
        p->Parse(text.c_str(), static_cast<std::int32_t>(text.size()), current, &record, &answered),
        0);
    if (colors) *colors = answered;
    return record;
  }

  void TearDown() override {
    // Dropped before the base class lets go of the lists and the database.
    authors = nullptr;
    keywords = nullptr;
    TermListsTest::TearDown();
  }

  CBasePtr<Refloom::ITermList> authors;
  CBasePtr<Refloom::ITermList> keywords;
};

TEST_F(CompletionTest, EachLookupGivesANewParserBoundToItsList) {
  CBasePtr<Refloom::IAutoCompleteParser> a = newParser();
  CBasePtr<Refloom::IAutoCompleteParser> b = newParser();
  ASSERT_TRUE(a && b);
  EXPECT_NE(a.get(), b.get());
  CBasePtr<Refloom::ITermList> bound;
  ASSERT_EQ(a->GetTermList(bound.Out()), 0);
  // Before Bind there is no list, and asking for it is a success with a null pointer.
  EXPECT_FALSE(bound);
  ASSERT_EQ(a->Bind(authors.get(), 4, false), 0);
  ASSERT_EQ(a->GetTermList(bound.Out()), 0);
  EXPECT_EQ(bound.get(), authors.get());
  // Unbound, a parse offers nothing and colours nothing.
  const std::uint8_t* colors = nullptr;
  // a is bound by now and b is not. That b still offers nothing shows that the binding belongs to
  // one parser.
  EXPECT_EQ(parse(b.get(), L"smi", nullptr, &colors).termNumber, -1);
  EXPECT_EQ(colors, nullptr);
}

TEST_F(CompletionTest, PrefixCompletionTable) {
  CBasePtr<Refloom::ITermList> journals = list(L"Journals");
  ASSERT_EQ(journals->AddJournal(L"Journal of Bracken Chemistry", L"J Bracken Chem",
                                 L"J. Bracken Chem.", L"", nullptr),
            0);
  ASSERT_EQ(keywords->AddTerm(L"heart disease", nullptr), 0);
  ASSERT_EQ(keywords->AddTerm(L"Heart", nullptr), 0);
  struct Case {
    Refloom::ITermList* list;
    std::int16_t field;
    const wchar_t* text;
    // Counts the terms in the text from 0, so "Doe, Jane\rmul" expects 1. -1 means that nothing is
    // offered.
    int termNumber;
    const wchar_t* term;
    // Blanks after the term at the caret. In "lung; heart " the blank also counts as typed, so
    // "Heart" no longer fits and "heart disease" is offered.
    int trailing;
  } cases[] = {
      {authors.get(), 4, L"smi", 0, L"Smith, John", 0},
      {authors.get(), 4, L"SMITHE", 0, L"Smithers, Odalys", 0},
      {authors.get(), 4, L"Doe, Jane\rmul", 1, L"Müller, Anna", 0},
      {authors.get(), 4, L"Doe, Jane\rmül", 1, L"Müller, Anna", 0},
      {authors.get(), 4, L"Doe, Jane\rxyz", -1, L"", 0},
      {keywords.get(), 7, L"lung; hea", 1, L"Heart", 0},
      {keywords.get(), 7, L"lung; heart ", 1, L"heart disease", 1},
      {journals.get(), 13, L"journal of b", 0, L"Journal of Bracken Chemistry", 0},
      {journals.get(), 13, L"J Bra", 0, L"J Bracken Chem", 0},
      // Abbreviation 2's field (the third linked) prefers that form.
      {journals.get(), 23, L"J", 0, L"J Bracken Chem", 0},
  };
  for (const Case& c : cases) {
    // A new parser for each case, so that no earlier text or completion has an influence.
    CBasePtr<Refloom::IAutoCompleteParser> p = newParser();
    ASSERT_EQ(p->Bind(c.list, c.field, c.field == 13), 0);
    const CompletionRecord r = parse(p.get(), c.text);
    EXPECT_EQ(r.termNumber, c.termNumber) << c.text;
    EXPECT_EQ(std::wstring(r.term), c.term) << c.text;
    EXPECT_EQ(r.trailingWhiteSpace, c.trailing) << c.text;
  }
  // No caret, no completion.
  CBasePtr<Refloom::IAutoCompleteParser> p = newParser();
  ASSERT_EQ(p->Bind(authors.get(), 4, false), 0);
  // The caret is left as the record is made, unlike in parse(), which sets it. With the caret at
  // the end the same "smi" completes to "Smith, John".
  CompletionRecord none;
  ASSERT_EQ(p->Parse(L"smi", 3, nullptr, &none, nullptr), 0);
  EXPECT_EQ(none.termNumber, -1);
}

TEST_F(CompletionTest, TheEditorsInsertionCaseRestoreAndReturn) {
  CBasePtr<Refloom::IAutoCompleteParser> p = newParser();
  ASSERT_EQ(p->Bind(authors.get(), 4, false), 0);
  // "Doe, Jane" and the line end fill positions 0 to 9, so the second term starts at 10, and the
  // caret stands at 13.
  const std::wstring typed = L"Doe, Jane\rsmi";
  const CompletionRecord r = parse(p.get(), typed);
  ASSERT_EQ(r.termNumber, 1);
  // Where the term starts and what it holds now.
  CBasePtr<HVServices::IWideString> text;
  std::int32_t start = -1, trailing = -1, found = 0;
  ASSERT_EQ(p->GetTermInfo(1, text.Out(), &start, &trailing, &found), 0);
  EXPECT_EQ(found, 1);
  EXPECT_EQ(start, 10);
  EXPECT_EQ(termText(text.get()), L"smi");
  ASSERT_EQ(p->GetTermText(1, text.Out(), r.trailingWhiteSpace, &found), 0);
  EXPECT_EQ(termText(text.get()), L"smi");
  // The editor puts in the term's spelling ("S" for "s") and selects the tail.
  const std::wstring completion = r.term;
  // Tells the parser that term 1 now reads as the full completion, without another parse.
  // GetTermText below answers "Smith, John" because of this.
  ASSERT_EQ(
      p->RecordCompletion(1, completion.c_str(), static_cast<std::int32_t>(completion.size())), 0);
  // 10 plus the 11 characters of "Smith, John" is 21, the end of the term.
  const std::int32_t end = static_cast<std::int32_t>(10 + completion.size());
  std::int32_t k = -1, at = 0;
  // 13 to 21 is what an editor has selected after completing: the tail "th, John" behind the typed
  // "smi". It ends where term 1 ends, so the answer names that term.
  ASSERT_EQ(p->SelectionAtTermEnd(13, end, false, false, &k, &at), 0);
  EXPECT_EQ(at, 1);
  EXPECT_EQ(k, 1);
  ASSERT_EQ(p->SelectionAtTermEnd(13, end, true, false, &k, &at), 0);
  EXPECT_EQ(at, 0);  // a selection is no caret
  ASSERT_EQ(p->GetTermText(1, text.Out(), 0, &found), 0);
  EXPECT_EQ(termText(text.get()), L"Smith, John");
  // Return accepts once; a second Return is a new line.
  std::int32_t consume = 0;
  // Accepting uses up the pending completion. consume tells the editor to swallow the key the
  // first time and to let it through the second time.
  ASSERT_EQ(p->AcceptCompletion(&consume), 0);
  EXPECT_EQ(consume, 1);
  ASSERT_EQ(p->AcceptCompletion(&consume), 0);
  EXPECT_EQ(consume, 0);
  // Out of range terms are not found.
  ASSERT_EQ(p->GetTermInfo(7, text.Out(), &start, nullptr, &found), 0);
  // The text has the terms 0 and 1. Asking for term 7 is no error, so callers must look at found.
  EXPECT_EQ(found, 0);
}

TEST_F(CompletionTest, ArrowsStepThroughTermsWithTheTypedPrefix) {
  CBasePtr<Refloom::IAutoCompleteParser> p = newParser();
  ASSERT_EQ(p->Bind(authors.get(), 4, false), 0);
  CBasePtr<Refloom::ITermCursor> cursor;
  std::int32_t found = 0;
  // The typed text finds its term regardless of case.
  ASSERT_EQ(p->GetCursor(L"smith, john", cursor.Out(), &found), 0);
  ASSERT_EQ(found, 1);
  CBasePtr<HVServices::IWideString> term;
  // Compares the term under the cursor with what was typed and reports found as 0 when it does not
  // begin so. This is how stepping stays within the matching terms.
  ASSERT_EQ(p->GetCursorTerm(cursor.get(), L"smi", term.Out(), &found), 0);
  EXPECT_EQ(termText(term.get()), L"Smith, John");
  ASSERT_EQ(cursor->Move(1), 1);
  ASSERT_EQ(p->GetCursorTerm(cursor.get(), L"smi", term.Out(), &found), 0);
  EXPECT_EQ(found, 1);
  EXPECT_EQ(termText(term.get()), L"Smithers, Odalys");
  // A step past the end is refused and leaves the cursor on "Smithers, Odalys". The two steps back
  // therefore end on "Müller, Anna".
  EXPECT_EQ(cursor->Move(1), 0);  // the last term
  ASSERT_EQ(cursor->Move(-1), 1);
  ASSERT_EQ(cursor->Move(-1), 1);
  ASSERT_EQ(p->GetCursorTerm(cursor.get(), L"smi", term.Out(), &found), 0);
  EXPECT_EQ(found, 0);  // "Müller, Anna" does not begin so
  ASSERT_EQ(p->GetCursor(L"Nobody", cursor.Out(), &found), 0);
  EXPECT_EQ(found, 0);
}

// Turns a colour record into pairs of start and red. A run has no length: it reaches to the start
// of the next one, and the last to the end of the text.
std::vector<std::pair<std::int32_t, bool>> colourRunsOf(const std::uint8_t* record) {
  std::vector<std::pair<std::int32_t, bool>> out;
  for (std::size_t i = 0; i < ColorRunsRecord::CountOf(record); ++i) {
    const ScrpSTElement e = ColorRunsRecord::ElementOf(record, i);
    out.emplace_back(e.startChar, e.red == 65535);
  }
  return out;
}

TEST_F(CompletionTest, TermsTheListLacksAreRedAndUnchangedColoursAreNotSentAgain) {
  CBasePtr<Refloom::IAutoCompleteParser> p = newParser();
  ASSERT_EQ(p->Bind(authors.get(), 4, false), 0);
  const std::uint8_t* colors = nullptr;
  // The starts are 0, 10, 22 and 32, with line ends at 9, 21 and 31. The middle two names are in
  // no list, and "Smith, John" is known, so the last plain run begins at the line end before it.
  const std::wstring text = L"Doe, Jane\rNew, Person\rAlso, New\rSmith, John";
  parse(p.get(), text, nullptr, &colors);
  ASSERT_TRUE(colors);
  // Only the names are red, not the line breaks between them.
  const auto runs = colourRunsOf(colors);
  EXPECT_EQ(runs, (std::vector<std::pair<std::int32_t, bool>>{
                      {0, false}, {10, true}, {21, false}, {22, true}, {31, false}}));
  // The editor sends back what it shows; the same colours need no record.
  ColorRunsRecord shown;
  // Builds the record an editor would hold after applying the answer, run by run from what was
  // just read.
  for (const auto& [start, red] : runs) {
    ScrpSTElement e;
    e.startChar = start;
    e.red = red ? 65535 : 0;
    ASSERT_TRUE(shown.Append(e));
  }
  parse(p.get(), text, shown.data(), &colors);
  EXPECT_EQ(colors, nullptr);
  // A term added to the list loses its red at the next parse.
  ASSERT_EQ(authors->AddTerm(L"New, Person", nullptr), 0);
  // shown still has the old colours, so there is a difference to report. The run at 10 is gone and
  // its text belongs to the plain run from 0, since neighbours of one colour are joined.
  parse(p.get(), text, shown.data(), &colors);
  ASSERT_TRUE(colors);
  EXPECT_EQ(colourRunsOf(colors),
            (std::vector<std::pair<std::int32_t, bool>>{{0, false}, {22, true}, {31, false}}));
}

TEST_F(CompletionTest, ALongFieldWithMoreRunsThanASixteenBitCountStaysWithinTheRecord) {
  // Gives the list a term, though not the one in the text, so that "x" is unknown to it
  // throughout.
  ASSERT_EQ(keywords->AddTerm(L"ok", nullptr), 0);
  CBasePtr<Refloom::IAutoCompleteParser> p = newParser();
  ASSERT_EQ(p->Bind(keywords.get(), 7, false), 0);
  // 65,536 characters of one-letter terms the list lacks: 32,768 red runs and
  // as many plain ones, more than a 16-bit count holds.
  std::wstring text;
  while (text.size() < 65536)
    text += L"x;";
  const std::uint8_t* colors = nullptr;
  // What an editor whose own count wrapped would send: a negative count.
  std::uint8_t wrapped[2 + sizeof(ScrpSTElement)] = {};
  // The buffer has room for the count and one element. Taken as unsigned, this count would be
  // 53191 and lead the parser far past the end of the buffer.
  const std::int16_t negative = -12345;
  std::memcpy(wrapped, &negative, sizeof negative);
  CompletionRecord record;
  ASSERT_EQ(
      p->Parse(text.c_str(), static_cast<std::int32_t>(text.size()), wrapped, &record, &colors), 0);
  ASSERT_TRUE(colors);
  // The record begins with its 16-bit count. memcpy reads it without asking anything of the
  // alignment of the bytes.
  std::int16_t count = 0;
  std::memcpy(&count, colors, sizeof count);
  // Full, or one short when the last kept run is plain already.
  EXPECT_GE(count, 32766);
  EXPECT_LE(count, 32767);
  const auto runs = colourRunsOf(colors);
  ASSERT_EQ(runs.size(), static_cast<std::size_t>(count));
  // Starts must rise and colours must alternate. Two neighbours of one colour would mean runs that
  // were not joined, and a start that falls back would mean a count that wrapped.
  for (std::size_t i = 1; i < runs.size(); ++i) {
    ASSERT_LT(runs[i - 1].first, runs[i].first) << i;
    ASSERT_NE(runs[i - 1].second, runs[i].second) << i;
  }
  // The last run must begin inside the text, as it has to cover all that follows the cap.
  EXPECT_LT(runs.back().first, static_cast<std::int32_t>(text.size()));
  // The runs beyond the cap merge into a last plain one: the tail is not shown red.
  EXPECT_FALSE(runs.back().second);
}

// Counts the styled pieces of a field as the record hands them out.
class RunCounter : public Ovalith::CBaseObject<HVServices::IFormatServiceCallback> {
 public:
  HVServices::HVResult OnBeginRecord() noexcept override { return 0; }
  // Called once for each stretch of one style. Adding up the characters as well catches text that
  // was lost or doubled while the number of pieces still fits.
  HVServices::HVResult OnFormatText(const wchar_t* text,
                                    const TextAttributes& attributes) noexcept override {
    ++pieces;
    if (attributes.style & 0x01) ++bold;
    characters += std::wcslen(text);
    return 0;
  }
  HVServices::HVResult OnEndRecord() noexcept override { return 0; }
  int pieces = 0;
  int bold = 0;
  std::size_t characters = 0;
};

TEST_F(TermListsTest, AFieldWithManyMoreStyleRunsThanSixteenBitsStoresAndReadsBack) {
  CBasePtr<Refloom::IParsedRecord> record;
  ASSERT_EQ(parser->NewRecord(db.get(), record.Out()), 0);
  ASSERT_EQ(record->BeginField(25), 0);
  HVServices::IFormatServiceCallback::TextAttributes plain, bold;
  bold.style = 0x01;
  // Plain and bold take turns, so no two neighbours can be joined and the 70000 calls must stay
  // 70000 runs, more than the 65535 an unsigned 16-bit count holds.
  for (int i = 0; i < 70000; ++i)
    ASSERT_EQ(record->AddFieldText(25, L"ab", (i % 2) ? bold : plain), 0);
  ASSERT_EQ(record->EndField(25), 0);
  CBasePtr<HVServices::IString> key;
  ASSERT_EQ(record->Save(1, key.Out()), 0) << ozcore::CEngineCall::LastMessage();
  std::int64_t number = 0;
  // The record number carries the record across the reopen; the key is asked for anew from the
  // reopened database.
  ASSERT_EQ(db->GetRecordNumber(key->c_str(), &number), 0);
  reopen();
  CBasePtr<HVServices::IString> stored;
  ASSERT_EQ(db->GetRecordKey(number, stored.Out()), 0);
  CBasePtr<Refloom::IParsedRecord> back;
  ASSERT_EQ(parser->OpenRecord(db.get(), stored->c_str(), back.Out()), 0);
  CBasePtr<RunCounter> runs(new RunCounter());
  // Field 25 comes back under the name F::kAbstract.
  ASSERT_EQ(back->GetField(F::kAbstract, runs.get()), 0);
  // Half of the 70000 pieces are bold, those with odd i, and two characters each make 140000. A
  // count cut to 16 bits would give 4464 pieces.
  EXPECT_EQ(runs->pieces, 70000);
  EXPECT_EQ(runs->bold, 35000);
  EXPECT_EQ(runs->characters, 140000u);
}

}  // namespace
