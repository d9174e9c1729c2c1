#pragma once

#include <cstddef>
#include <future>
#include <system_error>
#include <vector>

namespace OZ::Import {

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

}  // namespace OZ::Import
