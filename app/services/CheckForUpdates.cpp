#include "app/services/CheckForUpdates.h"

#include <atomic>
#include <memory>

#include "pf/RunLoop.h"
#include "pf/Runtime.h"

namespace {

std::atomic<int> g_running{0};

// A check counts as running while this lives: until it ends, or until the run loop that
// would have ended it goes away with it (a check is never left running for good).
struct RunningCheck {
  RunningCheck() { ++g_running; }
  ~RunningCheck() { --g_running; }
  RunningCheck(const RunningCheck&) = delete;
  RunningCheck& operator=(const RunningCheck&) = delete;
  bool cancelled = false;
};

}  // namespace

void check_for_updates_async(AppUpdateMode, std::function<void(std::function<void()>)> start,
                             std::function<void()> finish) {
  auto check = std::make_shared<RunningCheck>();
  if (start) {
    start([weak = std::weak_ptr<RunningCheck>(check)] {
      if (auto running = weak.lock()) running->cancelled = true;
    });
  }
  pf::Runtime::current().mainRunLoop().perform(
      [check = std::move(check), finish = std::move(finish)]() mutable {
        check.reset();
        if (finish) finish();
      },
      0, {pf::RunLoop::Common});
}

bool check_for_updates_sync() {
  if (is_check_for_updates_running()) return false;
  ++g_running;
  --g_running;
  return true;
}

bool is_check_for_updates_running() {
  return g_running.load() > 0;
}
