/*
 * Checks an ordered list of record references, each a library number with a record number, against
 * answers worked out by simpler means. Small fixed cases pin order, repeats and key text. Larger
 * ones run the in-place and the list-making set operations over data meant to reach each way of
 * looking up the second list, and compare them with a linear search of plain vectors. Expected
 * lists are built with append, which keeps repeats, so a comparison covers order and duplicates as
 * well as membership. The bit set is filled one number at a time and must give the same answers as
 * the list it stands for.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/src/storage/RecordList.h"

namespace OZ::Store {
namespace {

// Goes through add, which turns away a record already in the list, so a fixture with repeats needs
// append or appendList instead.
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
    // A pointer to member lets one loop drive all three operations, which share this signature and
    // change the left list in place.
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
  // Here the argument is the list being changed, so an operation that reads its argument while
  // writing must cope with both being the same object.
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
  // Taking out 10 shifts every later entry down one place, and adding it again puts it last. The
  // lookups after each step fail if the index still holds the old positions.
  EXPECT_TRUE(all.remove({3, 10}));
  EXPECT_FALSE(all.contains({3, 10}));
  EXPECT_TRUE(all.add({3, 10}));
  EXPECT_EQ(all.at(all.size() - 1), (RecordRef{3, 10}));
  RecordList evens;
  for (RecNo i = 2; i <= 5000; i += 2)
    evens.add({3, i});
  // Works on a copy, since subtract changes its list and the range checks below still need all
  // 5000 entries.
  RecordList odds = all;
  odds.subtract(evens);
  EXPECT_EQ(odds.size(), 2500u);
  EXPECT_FALSE(odds.contains({3, 10}));
  EXPECT_TRUE(odds.contains({3, 11}));
  // Positions count from zero and the length is cut at the end: of 5000 entries only 4998 and 4999
  // remain, holding records 5000 and 10.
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
         // Multiples of 5 in library 1, then of 7 in library 2. The left list is all library 1, so
         // a lookup that ignored the library would wrongly match 7.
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
    // A linear search of the plain vector, so the expected answer owes nothing to the lookups
    // being tested.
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
    // The maximum runs over every library's numbers, so the room may be larger than library 1
    // needs. In the sparse case it is 47,500,007, about 5.9 MB at a bit each, and must still be
    // usable.
    for (const RecordRef& r : c.right)
      highest = std::max(highest, r.recno);
    RecordBits bits(1, highest);
    for (const RecordRef& r : c.right)
      if (r.db == 1) (void)bits.add(r.recno);
    // The case is recognised by its label, so rewording the label in the table means changing it
    // here too.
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
  // One refused number spoils the whole set: 100, accepted just before, is no longer reported. A
  // false from contains therefore means absence only while usable() holds.
  EXPECT_FALSE(small.add(200));
  EXPECT_FALSE(small.usable());
  EXPECT_FALSE(small.contains({1, 100}));
  // At a bit per number, 2^40 numbers would take 128 GiB.
  EXPECT_FALSE(RecordBits(1, RecNo{1} << 40).usable());
}

// The set operations that make a new list in one pass, and the walk of the rows a selection
// holds, against a plain reckoning: the first list's order and repeats kept, several
// libraries, every kind of lookup of the second list (searched, bits, hashed), and results
// longer than the second list (a repeated record) past the stretches the pass grows by.
TEST(StorageRecordList, OnePassSetOperationsAgreeWithAPlainReckoning) {
  auto numbered = [](std::uint32_t db, RecNo from, RecNo to, RecNo step) {
    std::vector<RecordRef> out;
    // The end test turns round with the sign of the step, so descending lists can be made; the
    // step must not be zero.
    for (RecNo n = from; step > 0 ? n <= to : n >= to; n += step)
      out.push_back({db, n});
    return out;
  };
  auto joined = [](std::vector<RecordRef> a, const std::vector<RecordRef>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  // In the repeats case all 10,000 copies survive the intersection along with the 15 odd numbers
  // up to 29, giving 10,015 entries from a second list of 60.
  const std::vector<RecordRef> repeated(10'000, RecordRef{1, 7});
  struct Case {
    const char* what;
    std::vector<RecordRef> a, b;
  } cases[] = {
      {"both empty", {}, {}},
      {"first empty", {}, numbered(1, 1, 40, 1)},
      {"second empty", numbered(1, 1, 40, 1), {}},
      {"descending, a few picked", numbered(1, 9000, 1, -1), {{1, 17}, {1, 8999}, {1, 17}}},
      {"one picked, another library's like it", numbered(1, 1, 50, 1), {{2, 30}}},
      {"dense, one library", numbered(1, 10'000, 1, -1), numbered(1, 1, 12'000, 3)},
      {"sparse numbers", numbered(1, 1, 9000, 1), numbered(1, 7, 50'000'000, 2'500'000)},
      {"two libraries", joined(numbered(2, 3000, 1, -1), numbered(1, 1, 3000, 1)),
       joined(numbered(1, 1, 3000, 5), numbered(2, 1, 3000, 7))},
      {"repeats in both", joined(repeated, numbered(1, 1, 9000, 2)),
       joined(numbered(1, 1, 30, 1), numbered(1, 1, 30, 1))},
      {"the same lists", numbered(1, 1, 5000, 2), numbered(1, 1, 5000, 2)},
  };
  for (const Case& c : cases) {
    RecordList a, b;
    for (const RecordRef& r : c.a)
      a.append(r);
    for (const RecordRef& r : c.b)
      b.append(r);
    auto inB = [&](const RecordRef& r) {
      return std::find(c.b.begin(), c.b.end(), r) != c.b.end();
    };
    RecordList both, onlyA, united;
    std::vector<std::size_t> rows;
    for (std::size_t i = 0; i < c.a.size(); ++i) {
      (inB(c.a[i]) ? both : onlyA).append(c.a[i]);
      united.append(c.a[i]);
      if (inB(c.a[i])) rows.push_back(i);
    }
    // Searches the union as it grows, so a repeat within the second list is added once, while
    // repeats from the first list stay.
    for (const RecordRef& r : c.b)
      if (std::find(united.items().begin(), united.items().end(), r) == united.items().end())
        united.append(r);
    EXPECT_EQ(RecordList::intersection(a, b), both) << c.what;
    EXPECT_EQ(RecordList::difference(a, b), onlyA) << c.what;
    EXPECT_EQ(RecordList::unionOf(a, b), united) << c.what;
    EXPECT_EQ(RecordList::intersection(a, a), a) << c.what;
    EXPECT_TRUE(RecordList::difference(a, a).empty()) << c.what;

    // The rows held, up to a last row and until told to stop.
    std::vector<std::size_t> seen;
    RecordList::forEachHeld(a, b, SIZE_MAX, [&](std::size_t row) {
      seen.push_back(row);
      return true;
    });
    EXPECT_EQ(seen, rows) << c.what;
    // The last row is inclusive. For an empty first list it is 0, a row that doesn't exist, and
    // nothing may be reported.
    const std::size_t lastRow = c.a.size() / 2;
    std::vector<std::size_t> upTo;
    for (std::size_t row : rows)
      if (row <= lastRow) upTo.push_back(row);
    seen.clear();
    RecordList::forEachHeld(a, b, lastRow, [&](std::size_t row) {
      seen.push_back(row);
      return true;
    });
    EXPECT_EQ(seen, upTo) << c.what;
    seen.clear();
    RecordList::forEachHeld(a, b, SIZE_MAX, [&](std::size_t row) {
      seen.push_back(row);
      // Returning false stops the walk after the current row, which has already been recorded, so
      // two rows are seen, or fewer when fewer are held.
      return seen.size() < 2;
    });
    EXPECT_EQ(seen, std::vector<std::size_t>(rows.begin(),
                                             rows.begin() + std::min<std::size_t>(rows.size(), 2)))
        << c.what;
    // Neither list is changed.
    EXPECT_EQ(a.items(), c.a) << c.what;
    EXPECT_EQ(b.items(), c.b) << c.what;
  }
}

TEST(StorageRecordList, AppendedListsMayRepeatARecordAndRemovalTakesEveryEntry) {
  const RecordRef a{1, 1}, b{1, 2};
  RecordList l = listOf({a, b});
  l.appendList(listOf({b, a}));
  EXPECT_EQ(l.size(), 4u);
  // The record is already present, so unite adds nothing, but it doesn't fold the existing repeats
  // either.
  l.unite(listOf({a}));
  EXPECT_EQ(l.size(), 4u);
  // Both entries of b stay, which is why the expected list is built from the numbers 2, 2.
  l.intersect(listOf({b}));
  EXPECT_EQ(l, (RecordList::fromNumbers(1, {2, 2})));
  EXPECT_TRUE(l.remove(b));
  EXPECT_TRUE(l.empty());
  EXPECT_FALSE(l.remove(b));
  for (int i = 0; i < 40; ++i)
    l.append(a);  // past the size that builds the index
  l.append(b);
  // All 40 entries go in one call, and b moves from position 40 to 0.
  EXPECT_TRUE(l.remove(a));
  EXPECT_EQ(l, listOf({b}));
}

TEST(StorageRecordList, KeysAreStrictText) {
  RecordRef ref;
  ASSERT_TRUE(RecordList::parseKey("12:345", ref));
  EXPECT_EQ(ref, (RecordRef{12, 345}));
  EXPECT_EQ(RecordList::keyOf(ref), "12:345");
  // Zero and negative record numbers are refused along with stray spaces and extra parts. The last
  // two overflow: 99999999999 doesn't fit 32 bits, and the twenty nines don't fit 64.
  for (const char* bad : {"", ":", "12:", ":5", "1:0", "1:-5", "a:1", "1:2:3", " 1:2", "1:2 ",
                          "99999999999:1", "1:99999999999999999999"})
    EXPECT_FALSE(RecordList::parseKey(bad, ref)) << bad;
}

}  // namespace
}  // namespace OZ::Store
