#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "pf/Queue.h"

namespace pf {
class Runtime;
}

namespace pf::dispatch {

// Blocks for the main thread. The main run loop runs them in the common modes, and every
// pump (modal passes, waits inside an operation) runs them too, so a worker's sync call is
// served while the main thread waits for that worker.
class MainQueue final : public Queue {
 public:
  explicit MainQueue(Runtime& rt) : rt_(rt) {}
  MainQueue(const MainQueue&) = delete;
  MainQueue& operator=(const MainQueue&) = delete;

  void async(std::function<void()> block) override;
  // On the main thread the block runs at once; elsewhere the caller waits for a pump.
  void sync(std::function<void()> block) override;

  // Main thread: runs the blocks queued before this call; true when any ran.
  bool drain();
  bool empty() const;
  // Teardown: refuses new blocks and drops the queued ones without running them; callers
  // waiting in sync are released with an error.
  void close();

 private:
  struct SyncCall;
  struct Item {
    std::function<void()> block;
    std::shared_ptr<SyncCall> call;  // set for sync blocks
  };

  Runtime& rt_;
  mutable std::mutex lock_;
  std::deque<Item> blocks_;
  bool closed_ = false;
};

}  // namespace pf::dispatch
