#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/src/query/SortMemory.h"

namespace OZ::Query {

// Sorts [first, last) on a few threads when it is long (`perThread` elements
// a thread at least): parts sorted at once, then merged pairwise. Elements
// that compare equal may end in any order.
template <class T, class Less>
void sortOnThreads(T* first, T* last, Less less, std::size_t perThread = 65536) {
  const auto n = static_cast<std::size_t>(last - first);
  const unsigned threads = static_cast<unsigned>(
      std::min<std::size_t>({n / std::max<std::size_t>(1, perThread), 8,
                             std::max(1u, std::thread::hardware_concurrency())}));
  if (threads < 2) {
    std::sort(first, last, less);
    return;
  }
  // Runs jobs 0..count-1, the first on this thread; a job no thread can be
  // had for runs here too.
  auto together = [](std::size_t count, const std::function<void(std::size_t)>& job) {
    std::vector<std::thread> helpers;
    std::vector<std::size_t> left;
    for (std::size_t i = 1; i < count; ++i) {
      try {
        helpers.emplace_back(job, i);
      } catch (const std::system_error&) {
        left.push_back(i);
      }
    }
    job(0);
    for (std::size_t i : left)
      job(i);
    for (std::thread& helper : helpers)
      helper.join();
  };
  std::vector<std::size_t> bounds(threads + 1);
  for (unsigned i = 0; i <= threads; ++i)
    bounds[i] = n * i / threads;
  together(threads,
           [&](std::size_t i) { std::sort(first + bounds[i], first + bounds[i + 1], less); });
  std::vector<T, SortMemory<T>> buffer(n);
  T* from = first;
  T* to = buffer.data();
  for (std::size_t width = 1; width < threads; width *= 2) {
    const std::size_t pairs = (threads + 2 * width - 1) / (2 * width);
    together(pairs, [&](std::size_t p) {
      const std::size_t i = p * 2 * width;
      const std::size_t a = bounds[i], m = bounds[std::min<std::size_t>(i + width, threads)],
                        b = bounds[std::min<std::size_t>(i + 2 * width, threads)];
      std::merge(from + a, from + m, from + m, from + b, to + a, less);
    });
    std::swap(from, to);
  }
  if (from != first) std::copy(from, from + n, first);
}

}  // namespace OZ::Query
