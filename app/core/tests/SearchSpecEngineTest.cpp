// Searches, set searches and sort orders as the application writes them, run
// by the real engine on a temporary library: each query finds exactly its
// records, with accents, case and whole-word rules.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "HVServices/FieldIds.h"
#include "HVServices/IDatabase.h"
#include "HVServices/IDatabaseService.h"
#include "HVServices/IGroup.h"
#include "HVServices/IGroups.h"
#include "HVServices/IRecordList.h"
#include "HVServices/IString.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IParsedRecord.h"
#include "Refloom/IRecordParser.h"
#include "app/core/Common/Search/SearchSpec.h"
#include "app/core/Common/Search/StorableSearchSpec.h"
#include "app/core/Common/SetSearch/CSavedSearchTerm.h"
#include "app/core/Common/SetSearch/CSearchSpecTerm.h"
#include "app/core/Common/SetSearch/CSetSearchQuery.h"
#include "app/core/Common/SetSearch/CStorableSetSearchSpec.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/Services/LoadEngine.h"
#include "app/core/SortSpec.h"
#include "app/core/tests/SearchTermSupport.h"
#include "app/testsupport/core/EngineLibrary.h"
#include "pf/test/TempDir.h"
#include "pf/test/TestRuntime.h"

namespace {

using F = HVServices::Fields;

using Common::SearchSpec;
using Common::SearchTerm;
using Ovalith::CBasePtr;

struct Fields {
  std::int32_t type = 17;
  std::map<int, std::wstring> text;
};

using search_test::term;

class SearchSpecEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(apptest::LoadEngineBundle());
    ASSERT_NE(GetDatabaseService(), nullptr);
    ASSERT_TRUE(apptest::CreateLibrary(dir.path() / "Search Library.ozk", db, 1));

    add("heart", {17,
                  {{F::kAuthor, L"M\u00FCller, Hans\rSmith, John"},
                   {F::kTitle, L"Heart disease in the elderly"},
                   {F::kYear, L"2001"},
                   {F::kKeywords, L"cardiology\rDNA repair"}}});
    add("dna", {17,
                {{F::kAuthor, L"Muller, Anna"},
                 {F::kTitle, L"DNA methylation and cancer"},
                 {F::kYear, L"1999"}}});
    add("polymerase", {17,
                       {{F::kAuthor, L"Mueller, Karl"},
                        {F::kTitle, L"dna polymerase fidelity"},
                        {F::kYear, L"2010"},
                        {F::kAbstract, L"The catalog of concatenated cats."}}});
    add("cat", {17,
                {{F::kAuthor, L"Smithson, Jane"},
                 {F::kTitle, L"The cat sat on the mat"},
                 {F::kYear, L"1987"}}});
    add("elan", {17,
                 {{F::kAuthor, L"\u00C5ngstr\u00F6m, Lars"},
                  {F::kTitle, L"\u00C9lan vital: a review"},
                  {F::kYear, L"2020"},
                  {F::kNotes, L"Price: $5 [approx] (2020) & more; c:\\temp\\x"}}});
    add("strings", {13, {{F::kAuthor, L"O'Brien, Pat"}, {F::kTitle, L"Concatenation of strings"}}});
  }
  void TearDown() override {
    if (db) (void)db->Close();
  }

  void add(const std::string& name, const Fields& fields) {
    CBasePtr<Refloom::IParsedRecord> record;
    ASSERT_EQ(GetRecordParser()->NewRecord(db.get(), record.Out()), 0);
    ASSERT_EQ(record->SetReferenceType(fields.type), 0);
    for (const auto& [id, text] : fields.text) {
      HVServices::IFormatServiceCallback::TextAttributes plain{};
      ASSERT_EQ(record->BeginField(id), 0);
      ASSERT_EQ(record->AddFieldText(id, text.c_str(), plain), 0);
      ASSERT_EQ(record->EndField(id), 0);
    }
    CBasePtr<HVServices::IString> key;
    ASSERT_EQ(record->Save(0, key.Out()), 0);
    keys[name] = key->c_str();
    names[key->c_str()] = name;
  }

  std::vector<std::string> namesOf(HVServices::IRecordList* list, bool sorted = true) {
    std::vector<std::string> out;
    for (std::int64_t i = 0; list && i < list->GetCount(); ++i) {
      CBasePtr<HVServices::IString> key;
      EXPECT_EQ(list->GetRecordKey(i, key.Out()), 0);
      out.push_back(names[key->c_str()]);
    }
    if (sorted) std::sort(out.begin(), out.end());
    return out;
  }

  std::vector<std::string> search(const SearchSpec& spec) {
    std::string xml;
    EXPECT_TRUE(spec.make_xml_query(xml));
    CBasePtr<HVServices::IRecordList> found;
    EXPECT_EQ(db->Search(xml.c_str(), nullptr, found.Out()), 0) << xml;
    return namesOf(found.get());
  }

  CBasePtr<HVServices::IRecordList> listOf(const std::vector<std::string>& which) {
    CBasePtr<HVServices::IRecordList> list;
    EXPECT_EQ(GetDatabaseService()->CreateRecordList(list.Out()), 0);
    for (const std::string& name : which)
      EXPECT_EQ(list->AddRecordKey(keys[name].c_str()), 0);
    return list;
  }

  std::string group(const std::string& name, const std::vector<std::string>& members) {
    CBasePtr<HVServices::IGroups> groups;
    EXPECT_EQ(db->GetGroups(groups.Out()), 0);
    CBasePtr<HVServices::IGroup> made;
    EXPECT_EQ(groups->CreateGroup(name.c_str(), 3, listOf(members).get(), made.Out()), 0);
    CBasePtr<HVServices::IString> id;
    EXPECT_EQ(made->GetID(id.Out()), 0);
    return id->c_str();
  }

  pf::test::TestRuntime runtime;
  pf::test::TempDir dir{"search-engine"};
  CBasePtr<HVServices::IDatabase> db;
  std::map<std::string, std::string> keys;
  std::map<std::string, std::string> names;
};

struct SearchCase {
  std::vector<SearchTerm> terms;
  std::string options;  // "c" match case, "w" whole words, "r" record number optional
  std::vector<std::string> expected;
};

TEST_F(SearchSpecEngine, QueriesFindTheirRecords) {
  const SearchCase cases[] = {
      {{term(L"Author", L"m\u00FCller")}, "", {"dna", "heart"}},
      {{term(L"Author", L"MULLER")}, "", {"dna", "heart"}},
      {{term(L"Author", L"MULLER")}, "c", {}},
      {{term(L"Author", L"angstrom")}, "", {"elan"}},
      {{term(L"Title", L"\u00E9LAN")}, "", {"elan"}},
      {{term(L"Title", L"dna")}, "", {"dna", "polymerase"}},
      {{term(L"Title", L"DNA")}, "c", {"dna"}},
      {{term(L"Any Field", L"cat")}, "", {"cat", "polymerase", "strings"}},
      {{term(L"Any Field", L"cat")}, "w", {"cat"}},
      {{term(L"Any Field", L"cats")}, "w", {"polymerase"}},
      {{term(L"Title", L"heart", 20011, L"Field begins with")}, "", {"heart"}},
      {{term(L"Title", L"cancer", 20012, L"Field ends with")}, "", {"dna"}},
      {{term(L"Abstract", L"conc", 20013, L"Word begins with")}, "", {"polymerase"}},
      {{term(L"Author", L"Smith, John", 20006, L"Is")}, "", {"heart"}},
      {{term(L"Abstract", L"", 20006, L"Is")}, "", {"cat", "dna", "elan", "heart", "strings"}},
      {{term(L"Year", L"2000", 20007, L"Is less than")}, "", {"cat", "dna"}},
      {{term(L"Year", L"2001", 20010, L"Is greater than or equal to")},
       "",
       {"elan", "heart", "polymerase"}},
      {{term(L"Notes", L"[approx] (2020) & more; c:\\temp")}, "", {"elan"}},
      {{term(L"Author", L"O'Brien")}, "", {"strings"}},
      {{term(L"Reference Type", L"Generic", 20006, L"Is")}, "", {"strings"}},
      // Connectors from the left; the first one is never written.
      {{term(L"Author", L"smith", 20005, L"Contains", 20002, L"NOT"),
        term(L"Title", L"dna", 20005, L"Contains", 20001, L"OR")},
       "",
       {"cat", "dna", "heart", "polymerase"}},
      {{term(L"Author", L"smith"), term(L"Title", L"heart", 20005, L"Contains", 20002, L"NOT")},
       "",
       {"cat"}},
      {{term(L"Author", L"muller"), term(L"Year", L"", 20005),
        term(L"Year", L"1999", 20006, L"Is", 20000, L"AND")},
       "",
       {"dna"}},
      // A number finds the record of that number only when asked to.
      {{term(L"Any Field", L"3")}, "r", {"polymerase"}},
      {{term(L"Any Field", L"3")}, "", {}},
  };
  for (const SearchCase& c : cases) {
    SearchSpec spec;
    spec.terms = c.terms;
    spec.bMatchCase = c.options.find('c') != std::string::npos;
    spec.bMatchWholeWords = c.options.find('w') != std::string::npos;
    spec.bRecNumOptional = c.options.find('r') != std::string::npos;
    std::wstring flat;
    spec.flatten_query(flat);
    SCOPED_TRACE(std::string(flat.begin(), flat.end()));
    EXPECT_EQ(search(spec), c.expected);
  }
}

TEST_F(SearchSpecEngine, StoredSearchesReadBackAndFindTheSame) {
  SearchSpec spec;
  spec.bMatchWholeWords = true;
  spec.terms.push_back(term(L"Notes", L"c:\\temp\\x"));
  spec.terms.push_back(term(L"Title", L"cat", 20005, L"Contains", 20001, L"OR"));
  std::string stored;
  ASSERT_TRUE(Common::StorableSearchSpec(spec).make_storable_xml(stored));
  // The engine reads the storable form as well; stored twice, nothing changes.
  CBasePtr<HVServices::IRecordList> found;
  ASSERT_EQ(db->Search(stored.c_str(), nullptr, found.Out()), 0);
  EXPECT_EQ(namesOf(found.get()), (std::vector<std::string>{"cat", "elan"}));
  for (int i = 0; i < 3; ++i) {
    Common::StorableSearchSpec read(stored);
    EXPECT_EQ(static_cast<const SearchSpec&>(read), spec);
    ASSERT_TRUE(read.make_storable_xml(stored));
  }
  EXPECT_EQ(search(Common::StorableSearchSpec(stored)), (std::vector<std::string>{"cat", "elan"}));

  // A field whose label changed is found by the id the structured copy keeps.
  SearchSpec renamed;
  SearchTerm t = term(L"Obsolete Label", L"harbour");
  t.fieldName = L"Abstract (old)";
  t.value = L"concatenated";
  t.fieldID = 25;
  renamed.terms.push_back(t);
  ASSERT_TRUE(Common::StorableSearchSpec(renamed).make_storable_xml(stored));
  ASSERT_EQ(db->Search(stored.c_str(), nullptr, found.Out()), 0);
  EXPECT_EQ(namesOf(found.get()), std::vector<std::string>{"polymerase"});
}

TEST_F(SearchSpecEngine, SetSearchesCombineGroupsAndSearches) {
  const std::string a = group("A", {"heart", "dna", "polymerase"});
  const std::string b = group("B", {"dna", "cat"});
  const std::string c = group("C", {"polymerase"});
  Common::CSetSearchQuery rows;
  ASSERT_TRUE(rows.add_term(20000, a));
  ASSERT_TRUE(rows.add_term(20001, b));
  ASSERT_TRUE(rows.add_term(20002, c));
  std::string text;
  ASSERT_TRUE(rows.get_query(text));
  Common::CStorableSetSearchSpec spec(text);
  CBasePtr<HVServices::IRecordList> result;
  ASSERT_TRUE(spec.evaluate(db.get(), result.Out()));
  EXPECT_EQ(namesOf(result.get()), (std::vector<std::string>{"cat", "dna", "heart"}));
  // The operators combine lists of their own: evaluated again, the search finds the same,
  // and its groups keep their members.
  CBasePtr<HVServices::IRecordList> again;
  ASSERT_TRUE(spec.evaluate(db.get(), again.Out()));
  EXPECT_EQ(namesOf(again.get()), (std::vector<std::string>{"cat", "dna", "heart"}));
  CBasePtr<HVServices::IGroups> groups;
  ASSERT_EQ(db->GetGroups(groups.Out()), 0);
  for (const auto& [id, members] :
       {std::pair{a, std::vector<std::string>{"dna", "heart", "polymerase"}},
        std::pair{b, std::vector<std::string>{"cat", "dna"}}}) {
    CBasePtr<HVServices::IGroup> kept;
    ASSERT_EQ(groups->GetGroup(id.c_str(), kept.Out()), 0);
    EXPECT_EQ(namesOf(kept.get()), members) << id;
  }
  std::vector<std::string> dependencies;
  ASSERT_TRUE(spec.get_dependencies(dependencies));
  EXPECT_EQ(std::set<std::string>(dependencies.begin(), dependencies.end()),
            (std::set<std::string>{a, b, c}));

  // A search as an operand: (A and search), written, read back, evaluated.
  SearchSpec search;
  search.terms.push_back(term(L"Author", L"m\u00FCller"));
  std::string snippet;
  ASSERT_TRUE(Common::CSearchSpecTerm(search).make_xml_snippet(snippet));
  const std::string tree =
      "<set_search><sets><set id=\"r\" subset=\"g s\"><operator "
      "type=\"and\"/></set><set id=\"g\"><group>" +
      a + "</group></set><set id=\"s\">" + snippet + "</set></sets></set_search>";
  Common::CStorableSetSearchSpec withSearch(tree);
  std::string written;
  ASSERT_TRUE(withSearch.make_xml_query(written));
  Common::CStorableSetSearchSpec reread(written);
  ASSERT_TRUE(reread.evaluate(db.get(), result.Out()));
  EXPECT_EQ(namesOf(result.get()), (std::vector<std::string>{"dna", "heart"}));

  // A saved search is never evaluated, and neither is a tree holding one; a
  // group that is gone fails the evaluation too.
  std::string saved;
  ASSERT_TRUE(
      Common::CSavedSearchTerm(Ovalith::CP::v20::CPath(L"/x/y.ozq")).make_xml_snippet(saved));
  Common::CStorableSetSearchSpec withSaved(
      "<set_search><sets><set id=\"r\" subset=\"g s\"><operator type=\"or\"/></set><set "
      "id=\"g\"><group>" +
      a + "</group></set><set id=\"s\">" + saved + "</set></sets></set_search>");
  EXPECT_FALSE(withSaved.evaluate(db.get(), result.Out()));
  Common::CStorableSetSearchSpec missing(
      "<set_search><sets><set id=\"0\"><group>999</group></set></sets></set_search>");
  EXPECT_FALSE(missing.evaluate(db.get(), result.Out()));
}

// A set search's answer at the edges: an empty group, a group combined with itself, a
// group alone (its answer is the caller's to change), and members in the trash, which only
// the trash's view of a group lists.
TEST_F(SearchSpecEngine, SetSearchesOfEmptyTrashedAndRepeatedGroups) {
  std::map<std::string, std::string> ids = {{"A", group("A", {"heart", "dna", "polymerase"})},
                                            {"B", group("B", {"dna", "cat"})},
                                            {"E", group("E", {})}};
  auto leaf = [&](const std::string& id, const std::string& name) {
    return "<set id=\"" + id + "\"><group>" + ids[name] + "</group></set>";
  };
  // "A" alone, or "A op B", or "(A op1 B) op2 (C op3 D)".
  auto tree = [&](const std::vector<std::string>& w) {
    std::string sets;
    if (w.size() == 1) {
      sets = leaf("0", w[0]);
    } else if (w.size() == 3) {
      sets = "<set id=\"r\" subset=\"x y\"><operator type=\"" + w[1] + "\"/></set>" +
             leaf("x", w[0]) + leaf("y", w[2]);
    } else {
      sets = "<set id=\"r\" subset=\"l m\"><operator type=\"" + w[3] + "\"/></set>" +
             "<set id=\"l\" subset=\"a b\"><operator type=\"" + w[1] + "\"/></set>" +
             "<set id=\"m\" subset=\"c d\"><operator type=\"" + w[5] + "\"/></set>" +
             leaf("a", w[0]) + leaf("b", w[2]) + leaf("c", w[4]) + leaf("d", w[6]);
    }
    return "<set_search><sets>" + sets + "</sets></set_search>";
  };
  struct Case {
    std::vector<std::string> words;
    std::vector<std::string> library, trash;  // the answer in each view, once dna is trashed
    std::vector<std::string> before;          // and before
  };
  const Case cases[] = {
      {{"A"}, {"heart", "polymerase"}, {"dna"}, {"dna", "heart", "polymerase"}},
      {{"E"}, {}, {}, {}},
      {{"A", "and", "E"}, {}, {}, {}},
      {{"A", "not", "E"}, {"heart", "polymerase"}, {"dna"}, {"dna", "heart", "polymerase"}},
      {{"E", "or", "B"}, {"cat"}, {"dna"}, {"cat", "dna"}},
      {{"E", "not", "A"}, {}, {}, {}},
      {{"A", "and", "A"}, {"heart", "polymerase"}, {"dna"}, {"dna", "heart", "polymerase"}},
      {{"A", "not", "A"}, {}, {}, {}},
      {{"A", "and", "B"}, {}, {"dna"}, {"dna"}},
      {{"A", "or", "B"},
       {"cat", "heart", "polymerase"},
       {"dna"},
       {"cat", "dna", "heart", "polymerase"}},
      {{"A", "not", "B"}, {"heart", "polymerase"}, {}, {"heart", "polymerase"}},
      {{"A", "or", "B", "not", "B", "and", "A"},
       {"cat", "heart", "polymerase"},
       {},
       {"cat", "heart", "polymerase"}},
  };
  auto answer = [&](HVServices::IDatabase* where, const Case& c) {
    Common::CStorableSetSearchSpec spec(tree(c.words));
    CBasePtr<HVServices::IRecordList> result;
    EXPECT_TRUE(spec.evaluate(where, result.Out())) << tree(c.words);
    // The trash keys its records by a handle of its own: named by their numbers here.
    std::vector<std::string> out;
    for (std::int64_t i = 0; result && i < result->GetCount(); ++i) {
      CBasePtr<HVServices::IString> key;
      EXPECT_EQ(result->GetRecordKey(i, key.Out()), 0);
      const std::string number = key->c_str();
      const std::string recno = number.substr(number.find(':'));
      for (const auto& [name, libraryKey] : keys)
        if (libraryKey.substr(libraryKey.find(':')) == recno) out.push_back(name);
    }
    std::sort(out.begin(), out.end());
    return out;
  };
  for (const Case& c : cases)
    EXPECT_EQ(answer(db.get(), c), c.before) << tree(c.words);

  // The answer of a group alone is a list of its own: emptying it leaves the group whole.
  Common::CStorableSetSearchSpec alone(tree({"A"}));
  CBasePtr<HVServices::IRecordList> result;
  ASSERT_TRUE(alone.evaluate(db.get(), result.Out()));
  ASSERT_EQ(result->RemoveAll(), 0);
  CBasePtr<HVServices::IGroups> groups;
  ASSERT_EQ(db->GetGroups(groups.Out()), 0);
  CBasePtr<HVServices::IGroup> kept;
  ASSERT_EQ(groups->GetGroup(ids["A"].c_str(), kept.Out()), 0);
  EXPECT_EQ(kept->GetCount(), 3);

  CBasePtr<HVServices::IRecordList> moved;
  ASSERT_EQ(db->MoveToTrash(listOf({"dna"}).get(), moved.Out(), false), 0);
  CBasePtr<HVServices::IDatabase> trash;
  ASSERT_EQ(db->GetTrashDatabase(GetDatabaseService(), trash.Out()), 0);
  for (const Case& c : cases) {
    EXPECT_EQ(answer(db.get(), c), c.library) << tree(c.words);
    EXPECT_EQ(answer(trash.get(), c), c.trash) << "in the trash: " << tree(c.words);
  }
}

TEST_F(SearchSpecEngine, SortOrdersRoundTripAndSortTheList) {
  SortSpec order;
  order.locale = L"en_US";
  order.ResetPrimaryField(4);  // author, year, record number
  SortSpec read;
  ASSERT_TRUE(read.SetXML(order.GetXML()));
  EXPECT_EQ(read, order);
  CBasePtr<HVServices::IRecordList> all;
  ASSERT_EQ(db->GetAllRecords(all.Out()), 0);
  ASSERT_EQ(all->SortRecords(read.GetXML().c_str()), 0);
  EXPECT_EQ(namesOf(all.get(), false),
            (std::vector<std::string>{"elan", "polymerase", "dna", "heart", "strings", "cat"}));
  read.ResetPrimaryField(4);  // the same column again: every key descending
  ASSERT_EQ(all->SortRecords(read.GetXML().c_str()), 0);
  EXPECT_EQ(namesOf(all.get(), false),
            (std::vector<std::string>{"cat", "strings", "heart", "dna", "polymerase", "elan"}));
  // Without a locale the order still reads back, and sorts by the user's.
  SortSpec plain;
  plain.AppendField(3, true);
  SortSpec plainRead;
  ASSERT_TRUE(plainRead.SetXML(plain.GetXML()));
  ASSERT_EQ(all->SortRecords(plainRead.GetXML().c_str()), 0);
  EXPECT_EQ(namesOf(all.get(), false).front(), "strings");  // "Concatenation..."
}

}  // namespace
