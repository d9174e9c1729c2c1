#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <future>
#include <system_error>
#include <vector>

namespace OZ::Store {

// Runs work(part) for every part below count: the first on this thread, each other on a
// thread of its own, or here when no thread is to be had. Returns when all are done.
template <class Work>
void runInParts(std::size_t count, const Work& work) {
  std::vector<std::future<void>> running;
  for (std::size_t part = 1; part < count; ++part) {
    try {
      running.push_back(std::async(std::launch::async, work, part));
    } catch (const std::system_error&) {
      work(part);
    }
  }
  if (count > 0) work(0);
  for (auto& part : running)
    part.get();
}

// Runs work(part) for every part below count on up to `threads` threads, each taking
// the next part no other has taken: parts that cost more or less, or threads that get a
// core later than others, even out.
template <class Work>
void runTakingTurns(std::size_t count, std::size_t threads, const Work& work) {
  std::atomic<std::size_t> next{0};
  const auto take = [&](std::size_t) {
    for (std::size_t part = next++; part < count; part = next++)
      work(part);
  };
  runInParts(std::min(count, threads), take);
}

}  // namespace OZ::Store
