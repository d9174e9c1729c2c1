#pragma once

#include <functional>

namespace pf::dispatch {

// A queue of blocks: the main queue (served by the main run loop and by every pump) or
// the global concurrent queue (a thread pool).
class Queue {
 public:
  virtual ~Queue() = default;
  // Runs block later. Never blocks the caller.
  virtual void async(std::function<void()> block) = 0;
  // Runs block and returns when it has run; what it throws is thrown here.
  virtual void sync(std::function<void()> block) = 0;
};

}  // namespace pf::dispatch
