#pragma once

#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <thread>

#include "engine/src/storage/InParts.h"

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

// Has the system back a large block about to be written in full on several threads
// at once: the first touch of each page costs far more than writing it, and one
// thread touching them all (as clearing the block does) would pay it alone. Only
// advice, like the above: where the system does not take it, nothing changes.
inline void populateInParallel(void* data, std::size_t bytes) {
  constexpr std::uintptr_t kPage = 4096;
  constexpr std::size_t kPerThread = std::size_t{32} << 20;
  const auto at = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t start = (at + kPage - 1) & ~(kPage - 1);
  const std::uintptr_t end = (at + bytes) & ~(kPage - 1);
  if (end <= start || end - start < 2 * kPerThread) return;
  const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t parts = std::min(cores, (end - start) / kPerThread);
  const std::uintptr_t each = ((end - start) / parts + kPage - 1) & ~(kPage - 1);
  auto populate = [&](std::size_t part) {
    const std::uintptr_t from = start + part * each;
    const std::uintptr_t to = std::min(end, from + each);
    if (to > from) (void)::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
  };
  Store::runInParts(parts, populate);
}

}  // namespace OZ::Import
