#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

namespace OZ::Query {

// An allocator for the large arrays of a sort (keys, their places, the
// positions being sorted): a million records' worth is hundreds of megabytes
// touched once, and faulting that in page by page costs more than the sort
// itself. Arrays of a few megabytes and more are mapped on their own, aligned
// so that the system may back them with large pages; smaller ones come from
// the heap.
template <class T>
class SortMemory {
 public:
  using value_type = T;

  SortMemory() = default;
  template <class U>
  SortMemory(const SortMemory<U>&) noexcept {}  // NOLINT(google-explicit-constructor)

  static constexpr std::size_t kLargePage = std::size_t{2} << 20;
  static constexpr std::size_t kMapFrom = kLargePage;

  T* allocate(std::size_t n) {
    const std::size_t bytes = n * sizeof(T);
    if (bytes < kMapFrom) return std::allocator<T>().allocate(n);
    const std::size_t length = rounded(bytes);
    // Mapped a large page more than needed, then trimmed to an aligned start.
    void* mapped = ::mmap(nullptr, length + kLargePage, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + kLargePage - 1) & ~(kLargePage - 1);
    if (aligned > start) ::munmap(mapped, aligned - start);
    const std::uintptr_t end = start + length + kLargePage;
    if (end > aligned + length)
      ::munmap(reinterpret_cast<void*>(aligned + length), end - (aligned + length));
    // Only advice: without large pages the array works the same.
    (void)::madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);
    return reinterpret_cast<T*>(aligned);
  }

  void deallocate(T* p, std::size_t n) noexcept {
    const std::size_t bytes = n * sizeof(T);
    if (bytes < kMapFrom) {
      std::allocator<T>().deallocate(p, n);
      return;
    }
    ::munmap(p, rounded(bytes));
  }

  // An array of n elements of all-zero bytes. A large one comes zeroed from
  // the system, its pages touched first where it is written, on whichever
  // thread writes them. Freed with deallocate().
  T* allocateZeroed(std::size_t n) {
    T* p = allocate(n);
    if (n * sizeof(T) < kMapFrom) std::memset(static_cast<void*>(p), 0, n * sizeof(T));
    return p;
  }

  template <class U>
  bool operator==(const SortMemory<U>&) const noexcept {
    return true;
  }

 private:
  static std::size_t rounded(std::size_t bytes) {
    return (bytes + kLargePage - 1) & ~(kLargePage - 1);
  }
};

}  // namespace OZ::Query
