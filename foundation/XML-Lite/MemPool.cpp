#include "foundation/XML-Lite/MemPool.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <limits>

namespace Ovalith {

namespace {

// Block headers are padded so that the data behind them keeps malloc's alignment.
constexpr std::size_t kHeaderSize = (sizeof(MemBlock) + 15) & ~std::size_t{15};

bool roundUp(std::size_t size, std::size_t* out) {
  if (size > std::numeric_limits<std::size_t>::max() - (kPoolAlign - 1)) return false;
  *out = (size + kPoolAlign - 1) & ~(kPoolAlign - 1);
  return true;
}

MemBlock* newBlock(std::size_t size) {
  if (size > std::numeric_limits<std::size_t>::max() - kHeaderSize) return nullptr;
  auto* raw = static_cast<unsigned char*>(std::malloc(kHeaderSize + size));
  if (!raw) return nullptr;
  auto* block = reinterpret_cast<MemBlock*>(raw);
  block->size = size;
  block->avail = size;
  block->data = raw + kHeaderSize;
  block->next = block->data;
  block->link = nullptr;
  return block;
}

}  // namespace

void* mpCreate(std::size_t headerSize, std::size_t blockSize) {
  // NOLINTNEXTLINE(bugprone-sizeof-expression): the header holds a pointer
  if (headerSize < sizeof(MemPool*)) return nullptr;
  auto* pool = static_cast<MemPool*>(std::malloc(sizeof(MemPool)));
  if (!pool) return nullptr;
  if (!mpInit(pool, blockSize)) {
    std::free(pool);
    return nullptr;
  }
  void* record = mpAllocNull(pool, headerSize);
  if (!record) {
    mpFree(pool);
    std::free(pool);
    return nullptr;
  }
  *static_cast<MemPool**>(record) = pool;
  return record;
}

void mpDestroy(void* record) {
  if (!record) return;
  MemPool* pool = *static_cast<MemPool**>(record);
  mpFree(pool);
  std::free(pool);
}

bool mpInit(MemPool* pool, std::size_t blockSize) {
  if (!pool) return false;
  pool->blockSize = 0;
  pool->count = 0;
  pool->current = nullptr;
  pool->first = nullptr;
  if (blockSize == 0) return false;
  MemBlock* block = newBlock(blockSize);
  if (!block) return false;
  pool->blockSize = blockSize;
  pool->count = 1;
  pool->current = block;
  pool->first = block;
  return true;
}

MemBlock* _pool_find(MemPool* pool, std::size_t size) {
  if (!pool || pool->blockSize == 0 || !pool->first) return nullptr;
  if (!pool->current) pool->current = pool->first;
  // The current block only ever moves on: what is left at the end of a block
  // that was passed stays unused until a reset. Going back to look at those
  // ends on every allocation would make a document of many small pieces take
  // time that grows with the square of their number.
  MemBlock* last = nullptr;
  for (MemBlock* block = pool->current; block; block = block->link) {
    if (block->avail >= size) {
      if (block->size <= pool->blockSize) pool->current = block;
      return block;
    }
    last = block;
  }
  const bool large = size > pool->blockSize;
  MemBlock* block = newBlock(large ? size : pool->blockSize);
  if (!block) return nullptr;
  last->link = block;
  ++pool->count;
  // A large request fills a block of its own; the current one still has room.
  if (!large) pool->current = block;
  return block;
}

void* mpAlloc(MemPool* pool, const void* src, std::size_t size, std::size_t copyLen) {
  if (!pool || pool->blockSize == 0 || !pool->current) return nullptr;
  std::size_t rounded = 0;
  if (!roundUp(size, &rounded)) return nullptr;
  MemBlock* block = pool->current;
  if (block->avail < rounded) block = _pool_find(pool, rounded);
  if (!block) return nullptr;
  unsigned char* out = block->next;
  block->next += rounded;
  block->avail -= rounded;
  if (copyLen > rounded) copyLen = rounded;
  // The source may lie in space of this pool that a reset has just freed.
  if (src && copyLen)
    std::memmove(out, src, copyLen);
  else
    copyLen = 0;
  if (rounded > copyLen) std::memset(out + copyLen, 0, rounded - copyLen);
  return out;
}

void* mpAllocNull(MemPool* pool, std::size_t size) {
  return mpAlloc(pool, nullptr, size, 0);
}

wchar_t* mpAllocStr(MemPool* pool, const wchar_t* text) {
  if (!text) return nullptr;
  std::size_t bytes = (std::wcslen(text) + 1) * sizeof(wchar_t);
  return static_cast<wchar_t*>(mpAlloc(pool, text, bytes, bytes));
}

void mpReset(MemPool* pool) {
  if (!pool) return;
  for (MemBlock* block = pool->first; block; block = block->link) {
    block->avail = block->size;
    block->next = block->data;
  }
  pool->current = pool->first;
}

void mpResetFree(MemPool* pool) {
  if (pool) pool->current = pool->first;
}

void mpFree(MemPool* pool) {
  if (!pool) return;
  MemBlock* block = pool->first;
  while (block) {
    MemBlock* link = block->link;
    std::free(block);
    block = link;
  }
  pool->blockSize = 0;
  pool->count = 0;
  pool->current = nullptr;
  pool->first = nullptr;
}

std::size_t mpCount(const MemPool* pool) {
  return pool ? pool->count : 0;
}

std::size_t mpSize(const MemPool* pool) {
  std::size_t total = 0;
  if (pool)
    for (const MemBlock* block = pool->first; block; block = block->link)
      total += block->size;
  return total;
}

std::size_t mpAvail(const MemPool* pool) {
  std::size_t total = 0;
  if (pool)
    for (const MemBlock* block = pool->first; block; block = block->link)
      total += block->avail;
  return total;
}

}  // namespace Ovalith
