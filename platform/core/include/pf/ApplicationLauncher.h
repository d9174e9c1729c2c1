#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace pf {

// The applications the system knows by bundle identifier, and starting a program.
// An application's copy is the folder it is installed in. The one in use is the
// runtime's (Runtime::applicationLauncher()).
class ApplicationLauncher {
 public:
  virtual ~ApplicationLauncher() = default;

  // Every copy of the application that the system lists, in its order; a listed
  // copy need not exist any more.
  virtual std::vector<std::filesystem::path> applicationCopies(
      std::string_view bundleIdentifier) = 0;
  // Starts a program with one argument as a process of its own, without a
  // shell and without waiting for it; false when it could not be started.
  [[nodiscard]] virtual bool launch(const std::filesystem::path& executable,
                                    const std::string& argument) = 0;
};

}  // namespace pf
