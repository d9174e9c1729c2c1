#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>
#include <vector>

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
  for (auto& row : cases) {
    (row.left.*row.op)(row.right);
    EXPECT_EQ(row.left, row.expected) << row.what;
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

// Large lists of one library are combined through a bit per record number; sparse numbers,
// negative ones and lists of several libraries are not. Each kind against a plain count.
TEST(StorageRecordList, LargeSetOperationsAgreeWithAPlainReckoning) {
  auto numbered = [](std::uint32_t db, RecNo from, RecNo to, RecNo step) {
    std::vector<RecordRef> out;
    for (RecNo n = from; n <= to; n += step)
      out.push_back({db, n});
    return out;
  };
  const std::vector<RecordRef> left = numbered(1, 0, 3000, 1);
  struct Case {
    const char* what;
    std::vector<RecordRef> right;
  } cases[] = {
      {"dense, one library", numbered(1, 0, 3000, 3)},
      {"word edges",
       {{1, 0},
        {1, 63},
        {1, 64},
        {1, 127},
        {1, 128},
        {1, 2999},
        {1, 3000},
        {1, 5},
        {1, 6},
        {1, 7},
        {1, 8},
        {1, 9},
        {1, 10},
        {1, 11},
        {1, 12},
        {1, 13},
        {1, 14}}},
      {"sparse numbers", numbered(1, 7, 50'000'000, 2'500'000)},
      {"numbers of another library", numbered(2, 0, 3000, 2)},
      {"two libraries",
       [&] {
         auto both = numbered(1, 0, 3000, 5);
         for (const RecordRef& r : numbered(2, 0, 3000, 7))
           both.push_back(r);
         return both;
       }()},
      {"a negative number",
       [&] {
         auto some = numbered(1, 0, 3000, 4);
         some.push_back({1, -4});
         return some;
       }()},
  };
  for (const Case& c : cases) {
    RecordList right;
    for (const RecordRef& r : c.right)
      right.append(r);
    auto inRight = [&](const RecordRef& r) {
      return std::find(c.right.begin(), c.right.end(), r) != c.right.end();
    };
    RecordList both, onlyLeft, expectedBoth, expectedOnlyLeft;
    for (const RecordRef& r : left) {
      both.append(r);
      onlyLeft.append(r);
      (inRight(r) ? expectedBoth : expectedOnlyLeft).append(r);
    }
    both.intersect(right);
    onlyLeft.subtract(right);
    EXPECT_EQ(both, expectedBoth) << c.what;
    EXPECT_EQ(onlyLeft, expectedOnlyLeft) << c.what;

    // The same against bits given the first library's numbers one at a time, as a group's
    // members are read; a negative number leaves them unusable, for the list to be searched.
    RecNo highest = 0;
    for (const RecordRef& r : c.right)
      highest = std::max(highest, r.recno);
    RecordBits bits(1, highest);
    for (const RecordRef& r : c.right)
      if (r.db == 1) (void)bits.add(r.recno);
    const bool negative = std::string_view(c.what) == "a negative number";
    ASSERT_EQ(bits.usable(), !negative) << c.what;
    if (negative) continue;
    RecordList bitsBoth, bitsOnlyLeft;
    for (const RecordRef& r : left) {
      bitsBoth.append(r);
      bitsOnlyLeft.append(r);
    }
    bitsBoth.intersect(bits);
    bitsOnlyLeft.subtract(bits);
    EXPECT_EQ(bitsBoth, expectedBoth) << c.what;
    EXPECT_EQ(bitsOnlyLeft, expectedOnlyLeft) << c.what;
  }
  // Numbers past the room asked for, or a room of more than a few megabytes, are not bits.
  RecordBits small(1, 100);
  EXPECT_TRUE(small.add(100));
  EXPECT_FALSE(small.add(200));
  EXPECT_FALSE(small.usable());
  EXPECT_FALSE(small.contains({1, 100}));
  EXPECT_FALSE(RecordBits(1, RecNo{1} << 40).usable());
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
