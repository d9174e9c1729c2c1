#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "pf/Queue.h"

namespace pf {
class Runtime;
}

namespace pf::dispatch {

// The global concurrent queue: blocks run on a pool of threads, several at a time. The
// pool grows while every thread is busy (a block may wait for the main thread), up to a
// limit. Each queued or running block counts as background work in flight.
class GlobalQueue final : public Queue {
 public:
  explicit GlobalQueue(Runtime& rt, std::size_t maxThreads = 64);
  ~GlobalQueue() override;
  GlobalQueue(const GlobalQueue&) = delete;
  GlobalQueue& operator=(const GlobalQueue&) = delete;

  void async(std::function<void()> block) override;
  void sync(std::function<void()> block) override;

  // Teardown: refuses new blocks, lets queued and running ones finish while the main
  // thread keeps serving the main queue, then joins the threads.
  void shutdown();

 private:
  void worker();

  Runtime& rt_;
  std::size_t maxThreads_;
  mutable std::mutex lock_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> blocks_;
  std::vector<std::thread> threads_;
  std::size_t idle_ = 0;
  std::size_t running_ = 0;
  bool closed_ = false;
  bool stopping_ = false;
};

}  // namespace pf::dispatch
