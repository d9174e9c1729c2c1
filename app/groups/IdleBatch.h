#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>

// How many records an idle task's next turn takes: each turn's time moves the size, so that a
// turn keeps well inside a frame whatever the library, its records and the machine. The
// first turns start small.
class IdleBatch {
 public:
  // A turn aims at this many milliseconds: half a frame of 60 a second.
  static constexpr double kTurnMilliseconds = 8;
  static constexpr std::size_t kFirst = 64;
  static constexpr std::size_t kLeast = 16;
  static constexpr std::size_t kMost = 4096;

  std::size_t Size() const { return m_size; }

  // Times a turn of Size() records: the next is smaller after a long one, larger after a
  // short one.
  class Turn {
   public:
    explicit Turn(IdleBatch& batch) : m_batch(batch), m_start(Clock::now()) {}
    ~Turn() {
      m_batch.Took(std::chrono::duration<double, std::milli>(Clock::now() - m_start).count());
    }
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;

   private:
    using Clock = std::chrono::steady_clock;
    IdleBatch& m_batch;
    Clock::time_point m_start;
  };

  void Took(double milliseconds) {
    if (milliseconds > kTurnMilliseconds) {
      const double fits = static_cast<double>(m_size) * kTurnMilliseconds / milliseconds;
      m_size = std::max(kLeast, static_cast<std::size_t>(fits * 0.8));
    } else if (milliseconds < kTurnMilliseconds / 2) {
      m_size = std::min(kMost, m_size * 2);
    }
  }

 private:
  std::size_t m_size = kFirst;
};
