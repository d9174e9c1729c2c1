#pragma once

#include <cstddef>

namespace pf::test {

// How many times as long work takes under the sanitizers (every access checked, on a machine
// of two cores): a bound on a test's time is raised by this much under them.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr int kSanitizerSlowdown = 5;
#else
inline constexpr int kSanitizerSlowdown = 1;
#endif

// How far the process's resident memory rose above where it stood when this was made: its
// peak (the kernel's high-water mark, reset at the start) less its size then. A test reads it
// after work that must stay within a memory bound, such as reading a hostile answer.
class PeakMemory {
 public:
  // How many times as much the sanitizers' allocator takes for many small blocks (each with
  // its red zones, freed ones kept a while): a bound on memory held in small blocks is
  // raised by this much under them. The thread sanitizer also keeps shadow memory beside
  // every byte the program touches, several times its size: a reply read into small blocks
  // peaks at 4.6 times what it takes without it, against 2.4 under the address sanitizer.
#if defined(__SANITIZE_THREAD__)
  static constexpr std::size_t kSmallBlockFactor = 5;
#elif defined(__SANITIZE_ADDRESS__)
  static constexpr std::size_t kSmallBlockFactor = 3;
#else
  static constexpr std::size_t kSmallBlockFactor = 1;
#endif

  PeakMemory();
  // Kilobytes; the growth so far.
  std::size_t growthKB() const;
  // Whether the kernel let the mark be reset (without it the growth counts from an older
  // peak and may read as 0).
  bool measured() const {
    return m_reset;
  }

 private:
  std::size_t m_startKB = 0;
  bool m_reset = false;
};

}  // namespace pf::test
