#pragma once

#include <functional>

// How an update check runs: 0 interactive, 1 the automatic check of start-up.
enum AppUpdateMode : int {
  kAppUpdateInteractive = 0,
  kAppUpdateAutomatic = 1,
};

// Starts an update check without blocking: start receives the function that cancels it,
// finish is called (on the main run loop) when it ends. No update feed is read yet, so
// the check ends at the next turn of the loop having found nothing.
void check_for_updates_async(AppUpdateMode mode, std::function<void(std::function<void()>)> start,
                             std::function<void()> finish);
// Runs one check and waits for it; false when one was already running.
bool check_for_updates_sync();
bool is_check_for_updates_running();
