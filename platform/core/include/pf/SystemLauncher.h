#pragma once

#include "pf/ApplicationLauncher.h"

namespace pf {

// The system's launcher: the usual installation folders of the applications the
// program looks for (web browsers; the word processor stand-in beside the program or where
// the package puts it), and posix_spawn.
class SystemLauncher final : public ApplicationLauncher {
 public:
  std::vector<std::filesystem::path> applicationCopies(std::string_view bundleIdentifier) override;
  [[nodiscard]] bool launch(const std::filesystem::path& executable,
                            const std::string& argument) override;
};

}  // namespace pf
