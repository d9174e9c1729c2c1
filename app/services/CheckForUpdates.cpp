#include "CheckForUpdates.h"

#include <atomic>
#include <memory>

#include "pf/RunLoop.h"
#include "pf/Runtime.h"

namespace {
std::atomic<int> g_running{0};
}  // namespace

void check_for_updates_async(AppUpdateMode, std::function<void(std::function<void()>)> start,
                             std::function<void()> finish) {
  auto cancelled = std::make_shared<bool>(false);
  ++g_running;
  if (start) start([cancelled] { *cancelled = true; });
  pf::Runtime::current().mainRunLoop().perform(
      [finish = std::move(finish)] {
        --g_running;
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
