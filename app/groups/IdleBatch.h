#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>

// How many records an idle task's next turn takes: each turn's time sizes the next to what
// a record cost in it, so that a turn keeps well inside a frame whatever the library, its
// records and the machine. The first turns start small.
class IdleBatch {
 public:
  // A turn aims at this many milliseconds, a quarter of a frame of 60 a second: records
  // that cost twice as much as the last turn's, or a turn the machine preempts, still end
  // it inside half a frame.
  static constexpr double kTurnMilliseconds = 4;
  static constexpr std::size_t kFirst = 64;
  static constexpr std::size_t kLeast = 16;
  static constexpr std::size_t kMost = 4096;

  std::size_t Size() const { return m_size; }

  // Times a turn of Size() records: the next takes as many as fit in the aim at what a
  // record cost in this one, at most half as many again: a turn that was cheap for its
  // records (a warm cache, a short batch) says little of the next.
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
    const double fits = static_cast<double>(m_size) * kTurnMilliseconds /
                        std::max(milliseconds, kTurnMilliseconds / 64);
    m_size = std::clamp(static_cast<std::size_t>(fits), kLeast, std::min(kMost, m_size * 3 / 2));
  }

 private:
  std::size_t m_size = kFirst;
};
