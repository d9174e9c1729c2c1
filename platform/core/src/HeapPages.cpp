#include "pf/HeapPages.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace pf {

bool preferLargeHeapPages(std::size_t reserve) {
  constexpr std::uintptr_t kLargePage = std::uintptr_t{2} << 20;
  constexpr std::size_t kMostFromHeap = std::size_t{32} << 20;  // the allocator's ceiling
  const int pad = static_cast<int>(std::min<std::size_t>(reserve, std::size_t{1} << 30));
  // Blocks up to the ceiling come from the heap rather than from mappings of their own,
  // whose pages would be small; freed memory stays for reuse instead of going back (the
  // job exits soon), so the advised range is never given back and taken again without it.
  (void)::mallopt(M_MMAP_THRESHOLD, static_cast<int>(kMostFromHeap));
  (void)::mallopt(M_TRIM_THRESHOLD, -1);
  // A block larger than the heap's free top makes it grow, by the reserve besides.
  (void)::mallopt(M_TOP_PAD, pad);
  const std::size_t top = ::mallinfo2().keepcost;
  void* grown = top + 4096 < kMostFromHeap ? std::malloc(top + 4096) : nullptr;
  const auto end = reinterpret_cast<std::uintptr_t>(::sbrk(0));
  const auto from = reinterpret_cast<std::uintptr_t>(grown);
  std::free(grown);
  (void)::mallopt(M_TOP_PAD, 0);
  const std::uintptr_t start = (from + kLargePage - 1) & ~(kLargePage - 1);
  if (!grown || end <= start + kLargePage) return false;
  if (::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE) != 0) return false;
  // The free top begins below the first whole large page, in small pages: a job that
  // needs less than a couple of MB would fill only those, a fault each. That stretch is
  // held, untouched, so that new blocks come from the large pages; the job exits soon.
  const std::uintptr_t below = start - from;
  if (below > 4096) {
    void* held = std::malloc(below + 2 * sizeof(std::size_t));
    if (held != grown) std::free(held);
  }
  return true;
}

void keepFreedHeap(int arenas) {
  (void)::mallopt(M_MMAP_THRESHOLD, 32 << 20);
  (void)::mallopt(M_TRIM_THRESHOLD, -1);
  if (arenas > 0) (void)::mallopt(M_ARENA_MAX, arenas);
}

void trimFreedHeap() {
  (void)::malloc_trim(0);
}

}  // namespace pf
