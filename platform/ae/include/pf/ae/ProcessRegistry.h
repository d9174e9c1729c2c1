#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pf/FourCC.h"
#include "pf/ae/RunningApplication.h"

namespace pf::ae {

// The running applications of this user: each one that registered with Manager::
// registerApplication has an info file and a socket in the socket folder. A lookup checks
// each entry by connecting to its socket and removes the entries whose connect fails (the
// process ended without cleaning up).
class ProcessRegistry {
 public:
  // In the order in which they registered.
  static std::vector<RunningApplication> runningApplications();
  static std::vector<RunningApplication> runningApplicationsWithBundleIdentifier(
      std::string_view bundleIdentifier);
  static std::optional<RunningApplication> applicationWithSignature(FourCC signature);
  static std::optional<RunningApplication> applicationWithPid(pid_t pid);

  // The info file's text, and back; nullopt for a text that is not one.
  static std::string formatInfo(const RunningApplication& app);
  static std::optional<RunningApplication> parseInfo(std::string_view text);
  // Writes the info file of app atomically (mode 0600).
  [[nodiscard]] static bool writeInfo(const std::filesystem::path& folder,
                                      const RunningApplication& app);
};

}  // namespace pf::ae
