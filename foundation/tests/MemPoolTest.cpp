// The block pool behind every document and query.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/XML-Lite/MemPool.h"

using namespace Ovalith;

namespace {

struct Record {
  MemPool* pool;
  int value;
};

TEST(MemPool, AllocationsAreRoundedAndAligned) {
  MemPool pool;
  ASSERT_TRUE(mpInit(&pool, 256));
  struct Case {
    std::size_t size, taken;
  };
  for (Case c : {Case{5, 8}, Case{8, 8}, Case{1, 8}, Case{12, 16}, Case{0, 0}}) {
    std::size_t before = mpAvail(&pool);
    void* p = mpAllocNull(&pool, c.size);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(before - mpAvail(&pool), c.taken) << c.size;
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % kPoolAlign, 0u);
  }
  // Copies take the given bytes and zero the rest.
  const char src[] = "abcdef";
  auto* copy = static_cast<char*>(mpAlloc(&pool, src, 8, 3));
  EXPECT_EQ(std::string(copy, 8), std::string("abc\0\0\0\0\0", 8));
  wchar_t* text = mpAllocStr(&pool, L"wide");
  EXPECT_STREQ(text, L"wide");
  mpFree(&pool);
}

TEST(MemPool, LargeRequestsGetTheirOwnBlockAtTheEnd) {
  MemPool pool;
  ASSERT_TRUE(mpInit(&pool, 64));
  ASSERT_NE(mpAllocNull(&pool, 16), nullptr);
  void* big = mpAllocNull(&pool, 101);
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(mpCount(&pool), 2u);
  EXPECT_EQ(pool.first->link->size, 104u);  // exactly the request, rounded
  EXPECT_EQ(pool.first->link->avail, 0u);
  EXPECT_EQ(pool.first->link->link, nullptr);
  EXPECT_EQ(mpSize(&pool), 64u + 104u);
  // Small requests still use the free space of the first block.
  EXPECT_NE(mpAllocNull(&pool, 16), nullptr);
  EXPECT_EQ(mpCount(&pool), 2u);
  EXPECT_EQ(pool.first->avail, 32u);
  // A request that fits no block appends a block of the pool's block size.
  EXPECT_NE(mpAllocNull(&pool, 40), nullptr);
  EXPECT_EQ(mpCount(&pool), 3u);
  EXPECT_EQ(pool.first->link->link->size, 64u);
  mpFree(&pool);
}

// Pieces that never fill a block exactly (a text of many short lines) leave a
// little at the end of each block: the pool moves on from a full block and
// never walks the whole chain again, or the time would grow with the square.
TEST(MemPool, AFullBlockIsNotLookedAtAgain) {
  MemPool pool;
  ASSERT_TRUE(mpInit(&pool, 100));
  for (int i = 0; i < 1000; ++i)
    ASSERT_NE(mpAllocNull(&pool, 24), nullptr);
  EXPECT_EQ(mpCount(&pool), 250u);  // four pieces to a block, four bytes left over
  // The pool allocates from its newest block, not from the first one.
  EXPECT_EQ(pool.current->link, nullptr);
  EXPECT_NE(pool.current, pool.first);
  mpFree(&pool);
}

TEST(MemPool, ResetHandsOutTheSameAddressesAgain) {
  MemPool pool;
  ASSERT_TRUE(mpInit(&pool, 32));
  std::vector<void*> first;
  for (int i = 0; i < 10; ++i)
    first.push_back(mpAllocNull(&pool, 12));
  EXPECT_EQ(mpCount(&pool), 5u);
  mpReset(&pool);
  EXPECT_EQ(mpAvail(&pool), mpSize(&pool));
  for (int i = 0; i < 10; ++i)
    EXPECT_EQ(mpAllocNull(&pool, 12), first[i]) << i;
  // mpResetFree only looks for space from the first block again.
  mpResetFree(&pool);
  EXPECT_EQ(pool.current, pool.first);
  void* more = mpAllocNull(&pool, 12);
  EXPECT_EQ(std::count(first.begin(), first.end(), more), 0);  // nothing was freed
  EXPECT_EQ(mpCount(&pool), 6u);
  mpFree(&pool);
}

TEST(MemPool, AFreedPoolAnswersNone) {
  MemPool pool;
  ASSERT_TRUE(mpInit(&pool, 32));
  mpFree(&pool);
  EXPECT_EQ(pool.blockSize, 0u);
  EXPECT_EQ(mpCount(&pool), 0u);
  EXPECT_EQ(mpAllocNull(&pool, 4), nullptr);
  EXPECT_EQ(mpAllocStr(&pool, L"x"), nullptr);
  EXPECT_FALSE(mpInit(&pool, 0));
  EXPECT_EQ(mpAllocNull(&pool, 4), nullptr);
  EXPECT_EQ(mpAllocNull(&pool, static_cast<std::size_t>(-1)), nullptr);
}

TEST(MemPool, CreateReturnsARecordThatOwnsItsPool) {
  auto* record = static_cast<Record*>(mpCreate(sizeof(Record), 0x7FFF));
  ASSERT_NE(record, nullptr);
  ASSERT_NE(record->pool, nullptr);
  EXPECT_EQ(record->value, 0);
  EXPECT_EQ(mpCount(record->pool), 1u);
  EXPECT_EQ(mpSize(record->pool), 0x7FFFu);
  EXPECT_EQ(static_cast<void*>(record), static_cast<void*>(record->pool->first->data));
  for (int i = 0; i < 5000; ++i)
    ASSERT_NE(mpAllocNull(record->pool, 24), nullptr);
  mpDestroy(record);                    // the sanitizers check that every block went
  EXPECT_EQ(mpCreate(2, 64), nullptr);  // too small to hold the pool's address
}

}  // namespace
