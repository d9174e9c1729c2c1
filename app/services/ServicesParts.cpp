/*
 * Connects the application's update-check slot to check_for_updates_async.
 */
#include "app/services/ServicesParts.h"

#include "app/core/Application/OZApplicationParts.h"
#include "app/services/CheckForUpdates.h"

namespace Refloom::Services {

void RegisterApplicationParts(OZApplicationParts& parts) {
  parts.checkForUpdatesAsync = [](int mode, std::function<void(std::function<void()>)> start,
                                  std::function<void()> finish) {
    // The slot carries the mode as a plain int, so it is cast back to the enum here.
    check_for_updates_async(static_cast<AppUpdateMode>(mode), std::move(start), std::move(finish));
  };
}

}  // namespace Refloom::Services
