// The heap's large-page request: the reserve is address space, not memory, and the heap
// serves blocks of every size after it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include "pf/HeapPages.h"

namespace {

// Resident memory of this process, in bytes.
std::size_t resident() {
  std::size_t pages = 0, residentPages = 0;
  std::ifstream("/proc/self/statm") >> pages >> residentPages;
  return residentPages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

TEST(HeapPages, TheReserveCostsNoMemoryAndTheHeapServesEverySizeAfterIt) {
  const std::size_t before = resident();
  (void)pf::preferLargeHeapPages(std::size_t{256} << 20);
  EXPECT_LT(resident(), before + (std::size_t{32} << 20));
  std::vector<void*> blocks;
  for (std::size_t size :
       {std::size_t{16}, std::size_t{4096}, std::size_t{1} << 20, std::size_t{40} << 20}) {
    void* block = std::malloc(size);
    ASSERT_NE(block, nullptr) << size;
    std::memset(block, 0x5a, size);
    blocks.push_back(block);
  }
  for (void* block : blocks)
    std::free(block);
}

}  // namespace
