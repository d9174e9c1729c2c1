#pragma once

#include <cstddef>

namespace pf::test {

// How far the process's resident memory rose above where it stood when this was made: its
// peak (the kernel's high-water mark, reset at the start) less its size then. A test reads it
// after work that must stay within a memory bound, such as reading a hostile answer.
class PeakMemory {
 public:
  PeakMemory();
  // Kilobytes; the growth so far.
  std::size_t growthKB() const;
  // Whether the kernel let the mark be reset (without it the growth counts from an older
  // peak and may read as 0).
  bool measured() const { return m_reset; }

 private:
  std::size_t m_startKB = 0;
  bool m_reset = false;
};

}  // namespace pf::test
