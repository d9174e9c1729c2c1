#include "pf/GlobalQueue.h"

#include <exception>
#include <memory>
#include <stdexcept>

#include "pf/MainQueue.h"
#include "pf/RunLoop.h"
#include "pf/Runtime.h"

namespace pf::dispatch {

GlobalQueue::GlobalQueue(Runtime& rt, std::size_t maxThreads)
    : rt_(rt), maxThreads_(maxThreads ? maxThreads : 1) {}

GlobalQueue::~GlobalQueue() {
  shutdown();
}

void GlobalQueue::async(std::function<void()> block) {
  std::unique_lock g(lock_);
  if (closed_) {
    g.unlock();
    rt_.reportFault("global queue: block refused after teardown began");
    return;
  }
  rt_.beginWork();
  blocks_.push_back(std::move(block));
  // Grow while every thread is busy: a running block may be waiting for the main thread.
  if (idle_ < blocks_.size() && threads_.size() < maxThreads_)
    threads_.emplace_back([this] { worker(); });
  ready_.notify_one();
}

void GlobalQueue::sync(std::function<void()> block) {
  struct Call {
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    std::exception_ptr error;
  };
  auto call = std::make_shared<Call>();
  async([call, block = std::move(block)] {
    try {
      block();
    } catch (...) {
      call->error = std::current_exception();
    }
    std::lock_guard g(call->lock);
    call->finished = true;
    call->done.notify_all();
  });
  std::unique_lock g(call->lock);
  call->done.wait(g, [&] { return call->finished; });
  if (call->error) std::rethrow_exception(call->error);
}

void GlobalQueue::worker() {
  for (;;) {
    std::function<void()> block;
    {
      std::unique_lock g(lock_);
      ++idle_;
      ready_.wait(g, [&] { return stopping_ || !blocks_.empty(); });
      --idle_;
      if (blocks_.empty()) return;  // stopping
      block = std::move(blocks_.front());
      blocks_.pop_front();
      ++running_;
    }
    try {
      block();
    } catch (const std::exception& e) {
      rt_.reportFault(std::string("exception escaped a global-queue block: ") + e.what());
    } catch (...) {
      rt_.reportFault("exception escaped a global-queue block");
    }
    block = nullptr;  // what the block holds goes before the work counts as done
    {
      std::lock_guard g(lock_);
      --running_;
    }
    rt_.endWork();
  }
}

void GlobalQueue::shutdown() {
  {
    std::lock_guard g(lock_);
    if (stopping_) return;
    closed_ = true;
  }
  // Let queued and running blocks finish; they may be waiting for the main queue.
  for (;;) {
    {
      std::lock_guard g(lock_);
      if (blocks_.empty() && running_ == 0) break;
    }
    if (rt_.isMainThread()) {
      rt_.mainQueue().drain();
      rt_.mainRunLoop().waitForWork(RunLoop::Default, 0.05);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  std::vector<std::thread> threads;
  {
    std::lock_guard g(lock_);
    stopping_ = true;
    threads.swap(threads_);
  }
  ready_.notify_all();
  for (auto& t : threads)
    t.join();
}

}  // namespace pf::dispatch
