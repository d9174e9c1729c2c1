#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>

namespace OZ::Import {

// Asks the system to back a large block that is not yet written with large pages:
// a large import's file and its text are hundreds of megabytes, and faulting them in
// a small page at a time costs more than reading them. Only advice: the block works
// the same without it.
inline void adviseLargePages(const void* data, std::size_t bytes) {
  constexpr std::uintptr_t kLargePage = std::uintptr_t{2} << 20;
  if (bytes < 2 * kLargePage) return;
  const auto at = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t start = (at + kLargePage - 1) & ~(kLargePage - 1);
  const std::uintptr_t end = (at + bytes) & ~(kLargePage - 1);
  if (end > start) (void)::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

}  // namespace OZ::Import
