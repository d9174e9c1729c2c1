#include "pf/MainQueue.h"

#include <exception>
#include <memory>
#include <stdexcept>

#include "pf/RunLoop.h"
#include "pf/Runtime.h"

namespace pf::dispatch {

struct MainQueue::SyncCall {
  std::mutex lock;
  std::condition_variable done;
  bool finished = false;
  std::exception_ptr error;

  void finish(std::exception_ptr e) {
    std::lock_guard g(lock);
    error = std::move(e);
    finished = true;
    done.notify_all();
  }
};

void MainQueue::async(std::function<void()> block) {
  {
    std::lock_guard g(lock_);
    if (closed_) {
      rt_.reportFault("main queue: block dropped after teardown began");
      return;
    }
    blocks_.push_back({std::move(block), nullptr});
  }
  rt_.mainRunLoop().wake();
}

void MainQueue::sync(std::function<void()> block) {
  if (rt_.isMainThread()) {
    block();
    return;
  }
  auto call = std::make_shared<SyncCall>();
  {
    std::lock_guard g(lock_);
    if (closed_) throw std::runtime_error("main queue closed");
    blocks_.push_back({std::move(block), call});
  }
  rt_.mainRunLoop().wake();
  std::unique_lock g(call->lock);
  call->done.wait(g, [&] { return call->finished; });
  if (call->error) std::rethrow_exception(call->error);
}

bool MainQueue::drain() {
  std::deque<Item> batch;
  {
    std::lock_guard g(lock_);
    batch.swap(blocks_);
  }
  if (batch.empty()) return false;
  while (!batch.empty()) {
    Item item = std::move(batch.front());
    batch.pop_front();
    if (item.call) {
      // A sync caller gets what its block throws.
      std::exception_ptr error;
      try {
        item.block();
      } catch (...) {
        error = std::current_exception();
      }
      item.call->finish(error);
      continue;
    }
    try {
      item.block();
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
  std::deque<Item> dropped;
  {
    std::lock_guard g(lock_);
    closed_ = true;
    dropped.swap(blocks_);
  }
  for (auto& item : dropped)
    if (item.call)
      item.call->finish(std::make_exception_ptr(std::runtime_error("main queue closed")));
}

}  // namespace pf::dispatch
