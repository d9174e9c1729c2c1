#include "pf/MainQueue.h"

#include <exception>
#include <memory>
#include <stdexcept>

#include "pf/RunLoop.h"
#include "pf/Runtime.h"

namespace pf::dispatch {

void MainQueue::async(std::function<void()> block) {
  {
    std::lock_guard g(lock_);
    if (closed_) {
      rt_.reportFault("main queue: block dropped after teardown began");
      return;
    }
    blocks_.push_back(std::move(block));
  }
  rt_.mainRunLoop().wake();
}

void MainQueue::sync(std::function<void()> block) {
  if (rt_.isMainThread()) {
    block();
    return;
  }
  struct Call {
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    std::exception_ptr error;
  };
  auto call = std::make_shared<Call>();
  auto run = [call, block = std::move(block)]() mutable {
    try {
      block();
    } catch (...) {
      call->error = std::current_exception();
    }
    std::lock_guard g(call->lock);
    call->finished = true;
    call->done.notify_all();
  };
  {
    std::lock_guard g(lock_);
    if (closed_) throw std::runtime_error("main queue closed");
    blocks_.push_back(std::move(run));
  }
  rt_.mainRunLoop().wake();
  std::unique_lock g(call->lock);
  call->done.wait(g, [&] { return call->finished; });
  if (call->error) std::rethrow_exception(call->error);
}

bool MainQueue::drain() {
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard g(lock_);
    batch.swap(blocks_);
  }
  if (batch.empty()) return false;
  while (!batch.empty()) {
    auto block = std::move(batch.front());
    batch.pop_front();
    try {
      block();
    } catch (const std::exception& e) {
      rt_.reportFault(std::string("exception escaped a main-queue block: ") + e.what());
    } catch (...) {
      rt_.reportFault("exception escaped a main-queue block");
    }
  }
  return true;
}

bool MainQueue::empty() const {
  std::lock_guard g(lock_);
  return blocks_.empty();
}

void MainQueue::close() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard g(lock_);
    closed_ = true;
    dropped.swap(blocks_);
  }
  // Blocks of waiting sync callers still run, so no worker hangs on a dead queue.
  for (auto& b : dropped) {
    try {
      b();
    } catch (...) {
    }
  }
}

}  // namespace pf::dispatch
