// Sort orders: the XML form both ways, the key invariants and the column-click
// rules.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/core/SortSpec.h"
#include "pf/test/Command.h"
#include "pf/test/TempDir.h"

namespace {

using Item = SortSpec::SortItem;

std::vector<Item> items(std::initializer_list<std::pair<int, bool>> keys) {
  std::vector<Item> out;
  for (auto [id, ascending] : keys)
    out.push_back(Item{id, ascending});
  return out;
}

TEST(SortSpec, WritesTheExactForm) {
  SortSpec spec;
  spec.locale = L"de_DE";
  spec.AppendField(4, true);
  spec.AppendField(41, false);
  EXPECT_EQ(spec.GetXML(),
            "<recordlist_sort><locale id=\"de_DE\"/><key id=\"4\" ascending=\"true\"/>"
            "<key id=\"41\" ascending=\"false\"/></recordlist_sort>");
  SortSpec none;
  EXPECT_EQ(none.GetXML(), "<recordlist_sort></recordlist_sort>");
}

TEST(SortSpec, RoundTripsWithAndWithoutLocale) {
  for (const wchar_t* locale : {L"en_US", L"", L"x\"<&>'y", L"sv_SE@collation=\u00E5"}) {
    SCOPED_TRACE(testing::Message() << "locale " << std::wstring(locale).size());
    SortSpec spec;
    spec.locale = locale;
    spec.AppendField(3, false);
    spec.AppendField(4, true);
    spec.AppendField(2, false);
    SortSpec read;
    read.locale = L"stale";
    ASSERT_TRUE(read.SetXML(spec.GetXML())) << spec.GetXML();
    EXPECT_EQ(read, spec);
  }
}

TEST(SortSpec, WrittenFormIsWellFormedForAnyLocale) {
  SortSpec spec;
  spec.locale = L"a\"b<c&d>e'f\tg";
  spec.AppendField(4, true);
  pf::test::TempDir dir;
  const auto path = dir.write("sort.xml", spec.GetXML());
  const auto lint = pf::test::runCommand("xmllint --noout '" + path.string() + "' 2>&1");
  EXPECT_EQ(lint.status, 0) << lint.output;
}

struct ReadCase {
  const char* xml;
  bool result;
  const wchar_t* locale;
  std::vector<Item> keys;
};

TEST(SortSpec, ReadingTable) {
  const ReadCase cases[] = {
      // Directions: only "false" is descending.
      {"<recordlist_sort><locale id='en'/><key id='4' ascending='false'/><key id='41' "
       "ascending='False'/><key id='3'/><key id='2' ascending='true'/></recordlist_sort>",
       true, L"en", items({{4, false}, {41, true}, {3, true}, {2, true}})},
      // Two locales contradict each other.
      {"<recordlist_sort><locale id='a'/><locale id='b'/><key id='4'/></recordlist_sort>",
       false,
       L"",
       {}},
      // A locale and no key: false, but the locale stays.
      {"<recordlist_sort><locale id='fr_FR'/></recordlist_sort>", false, L"fr_FR", {}},
      // No locale at all reads.
      {"<recordlist_sort><key id='3' ascending='false'/></recordlist_sort>", true, L"",
       items({{3, false}})},
      // A locale element without id gives an empty locale.
      {"<recordlist_sort><locale/><key id='3'/></recordlist_sort>", true, L"", items({{3, true}})},
      // Seven keys keep the first five; a repeated id keeps its first occurrence.
      {"<recordlist_sort><key id='1'/><key id='2'/><key id='1' ascending='false'/><key "
       "id='3'/><key id='4'/><key id='5'/><key id='6'/><key id='7'/></recordlist_sort>",
       true, L"", items({{1, true}, {2, true}, {3, true}, {4, true}, {5, true}})},
      // Ids that are not numbers read as 0.
      {"<recordlist_sort><key id='x'/></recordlist_sort>", true, L"", items({{0, true}})},
      {"<recordlist_sort><key id='99999999999'/></recordlist_sort>", true, L"", items({{0, true}})},
      {"<other><key id='4'/></other>", false, L"", {}},
      {"<recordlist_sort><key id='4'>", false, L"", {}},
      {"", false, L"", {}},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.xml);
    SortSpec spec;
    spec.locale = L"before";
    spec.AppendField(72, true);
    EXPECT_EQ(spec.SetXML(c.xml), c.result);
    EXPECT_EQ(spec.locale, c.locale);
    EXPECT_EQ(spec.keys, c.keys);
    EXPECT_EQ(spec.maxKeys, 5);
  }
}

TEST(SortSpec, AppendFieldKeepsTheInvariants) {
  SortSpec spec;
  spec.maxKeys = 2;
  spec.AppendField(4, true);
  spec.AppendField(4, false);  // already there: nothing changes, direction neither
  spec.AppendField(41, false);
  spec.AppendField(3, true);  // full
  EXPECT_EQ(spec.keys, items({{4, true}, {41, false}}));
  HVServices::FieldID id = -1;
  bool ascending = false;
  spec.GetFieldSpec(1, id, ascending);
  EXPECT_EQ(id, 41);
  EXPECT_FALSE(ascending);
  spec.GetFieldSpec(2, id, ascending);
  EXPECT_EQ(id, 0);
  EXPECT_TRUE(ascending);
  spec.GetFieldSpec(-1, id, ascending);
  EXPECT_EQ(id, 0);
}

TEST(SortSpec, ClickRules) {
  struct Case {
    int field;
    int max;
    std::vector<Item> keys;
  };
  const Case cases[] = {
      {2, 5, items({{2, true}})},
      {4, 5, items({{4, true}, {41, true}, {2, true}})},
      {41, 5, items({{41, true}, {4, true}, {2, true}})},
      {3, 5, items({{3, true}, {4, true}, {41, true}, {2, true}})},
      {3, 2, items({{3, true}, {4, true}})},
      {3, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    SortSpec spec;
    spec.maxKeys = c.max;
    std::vector<Item> out = items({{99, false}});
    spec.MakeClickSortItems(c.field, out);
    EXPECT_EQ(out, c.keys);
  }
}

TEST(SortSpec, ClicksOnOneColumnToggleAndAnotherColumnRestarts) {
  SortSpec spec;
  spec.locale = L"en_GB";
  spec.ResetPrimaryField(3);
  EXPECT_EQ(spec.keys, items({{3, true}, {4, true}, {41, true}, {2, true}}));
  spec.ResetPrimaryField(3);
  EXPECT_EQ(spec.keys, items({{3, false}, {4, false}, {41, false}, {2, false}}));
  spec.ResetPrimaryField(3);
  EXPECT_EQ(spec.keys, items({{3, true}, {4, true}, {41, true}, {2, true}}));
  spec.ResetPrimaryField(41);
  EXPECT_EQ(spec.keys, items({{41, true}, {4, true}, {2, true}}));
  // A mixed order with the click's fields flips key by key.
  spec.keys = items({{41, false}, {4, true}, {2, true}});
  spec.ResetPrimaryField(41);
  EXPECT_EQ(spec.keys, items({{41, true}, {4, false}, {2, false}}));
  EXPECT_EQ(spec.locale, L"en_GB");
}

}  // namespace
