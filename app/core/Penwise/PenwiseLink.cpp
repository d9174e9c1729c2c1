/*
 * Looks Word up by bundle identifier at each call and keeps no result between calls.
 */
#include "app/core/Penwise/PenwiseLink.h"

#include "pf/ae/ProcessRegistry.h"

std::optional<pid_t> FindWordProcess() {
  auto apps =
      pf::ae::ProcessRegistry::runningApplicationsWithBundleIdentifier(kWordBundleIdentifier);
  if (apps.empty()) return std::nullopt;
  return apps.front().pid;
}
