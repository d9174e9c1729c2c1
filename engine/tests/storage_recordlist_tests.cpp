#include <gtest/gtest.h>

#include "engine/src/storage/RecordList.h"

namespace OZ::Store {
namespace {

RecordList listOf(std::initializer_list<RecordRef> refs) {
  RecordList l;
  for (const auto& r : refs)
    l.add(r);
  return l;
}

TEST(StorageRecordList, SetOperationsKeepOrderAndSpanLibraries) {
  const RecordRef a{1, 1}, b{1, 2}, c{2, 1}, d{2, 7};
  struct Case {
    const char* what;
    RecordList left, right;
    void (RecordList::*op)(const RecordList&);
    RecordList expected;
  } cases[] = {
      {"union", listOf({a, c}), listOf({d, a, b}), &RecordList::unite, listOf({a, c, d, b})},
      {"intersection", listOf({d, a, c}), listOf({a, d}), &RecordList::intersect, listOf({d, a})},
      {"difference", listOf({a, b, c, d}), listOf({c, a}), &RecordList::subtract, listOf({b, d})},
      {"same number, other library", listOf({a}), listOf({c}), &RecordList::intersect, listOf({})},
      {"with an empty list", listOf({a, b}), listOf({}), &RecordList::subtract, listOf({a, b})},
  };
  for (auto& c : cases) {
    (c.left.*c.op)(c.right);
    EXPECT_EQ(c.left, c.expected) << c.what;
  }
  RecordList self = listOf({a, b});
  self.unite(self);
  EXPECT_EQ(self.size(), 2u);
  self.subtract(self);
  EXPECT_TRUE(self.empty());
}

TEST(StorageRecordList, LargeListsStayConsistentWithTheirIndex) {
  std::vector<RecNo> numbers;
  for (RecNo i = 1; i <= 5000; ++i)
    numbers.push_back(i);
  RecordList all = RecordList::fromNumbers(3, numbers);
  EXPECT_TRUE(all.contains({3, 4999}));
  EXPECT_FALSE(all.contains({4, 4999}));
  EXPECT_FALSE(all.add({3, 10}));
  EXPECT_TRUE(all.remove({3, 10}));
  EXPECT_FALSE(all.contains({3, 10}));
  EXPECT_TRUE(all.add({3, 10}));
  EXPECT_EQ(all.at(all.size() - 1), (RecordRef{3, 10}));
  RecordList evens;
  for (RecNo i = 2; i <= 5000; i += 2)
    evens.add({3, i});
  RecordList odds = all;
  odds.subtract(evens);
  EXPECT_EQ(odds.size(), 2500u);
  EXPECT_FALSE(odds.contains({3, 10}));
  EXPECT_TRUE(odds.contains({3, 11}));
  EXPECT_EQ(all.range(4998, 10).size(), 2u);
  EXPECT_TRUE(all.range(6000, 1).empty());
  EXPECT_EQ(odds.numbersIn(3).front(), 1);
}

TEST(StorageRecordList, AppendedListsMayRepeatARecordAndRemovalTakesEveryEntry) {
  const RecordRef a{1, 1}, b{1, 2};
  RecordList l = listOf({a, b});
  l.appendList(listOf({b, a}));
  EXPECT_EQ(l.size(), 4u);
  l.unite(listOf({a}));
  EXPECT_EQ(l.size(), 4u);
  l.intersect(listOf({b}));
  EXPECT_EQ(l, (RecordList::fromNumbers(1, {2, 2})));
  EXPECT_TRUE(l.remove(b));
  EXPECT_TRUE(l.empty());
  EXPECT_FALSE(l.remove(b));
  for (int i = 0; i < 40; ++i)
    l.append(a);  // past the size that builds the index
  l.append(b);
  EXPECT_TRUE(l.remove(a));
  EXPECT_EQ(l, listOf({b}));
}

TEST(StorageRecordList, KeysAreStrictText) {
  RecordRef ref;
  ASSERT_TRUE(RecordList::parseKey("12:345", ref));
  EXPECT_EQ(ref, (RecordRef{12, 345}));
  EXPECT_EQ(RecordList::keyOf(ref), "12:345");
  for (const char* bad : {"", ":", "12:", ":5", "1:0", "1:-5", "a:1", "1:2:3", " 1:2", "1:2 ",
                          "99999999999:1", "1:99999999999999999999"})
    EXPECT_FALSE(RecordList::parseKey(bad, ref)) << bad;
}

}  // namespace
}  // namespace OZ::Store
