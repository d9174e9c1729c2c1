#pragma once

#include <cstddef>

namespace Ovalith {

// A chain of fixed-size blocks from which a whole document (or a query's working
// data) is carved by pointer bumps and then released in one step.
struct MemBlock {
  std::size_t size;     // bytes of data in the block
  std::size_t avail;    // bytes still free
  unsigned char* next;  // next free byte
  unsigned char* data;  // first byte of data
  MemBlock* link;       // next block of the chain
};

struct MemPool {
  std::size_t blockSize;
  std::size_t count;  // number of blocks
  MemBlock* current;
  MemBlock* first;
};

// Every allocation is rounded up to this, so that records holding pointers or
// 64-bit fields stay aligned.
inline constexpr std::size_t kPoolAlign = 8;

// A new pool with one block, and a zeroed record of headerSize bytes taken from it
// whose first field holds the pool's address. mpDestroy frees both.
[[nodiscard]] void* mpCreate(std::size_t headerSize, std::size_t blockSize);
void mpDestroy(void* record);

// Sets up a pool record owned by the caller, with one block; false when the block
// cannot be had (the pool then answers none to every allocation).
bool mpInit(MemPool* pool, std::size_t blockSize);

// size bytes (rounded up to kPoolAlign); copyLen bytes are copied from src, the
// rest is zeroed. None when the pool has no blocks or memory runs out.
[[nodiscard]] void* mpAlloc(MemPool* pool, const void* src, std::size_t size, std::size_t copyLen);
[[nodiscard]] void* mpAllocNull(MemPool* pool, std::size_t size);
[[nodiscard]] wchar_t* mpAllocStr(MemPool* pool, const wchar_t* text);

void mpReset(MemPool* pool);      // every block free again, first block current
void mpResetFree(MemPool* pool);  // only the first block becomes current
void mpFree(MemPool* pool);       // frees every block; the pool answers none afterwards

std::size_t mpCount(const MemPool* pool);
std::size_t mpSize(const MemPool* pool);
std::size_t mpAvail(const MemPool* pool);

// The first block from the current one on with size free bytes, or a new block
// linked at the end of the chain.
MemBlock* _pool_find(MemPool* pool, std::size_t size);

}  // namespace Ovalith
