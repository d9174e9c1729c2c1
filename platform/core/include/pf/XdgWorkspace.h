#pragma once

#include <string>
#include <vector>

#include "pf/Workspace.h"

namespace pf {

// The desktop workspace: runs xdg-open with the URL or path as its one argument, by
// posix_spawn and never through a shell.
class XdgWorkspace final : public Workspace {
 public:
  // program: the opener to run ("xdg-open", found on PATH).
  explicit XdgWorkspace(std::string program = "xdg-open") : program_(std::move(program)) {}
  OpenResult openURL(const std::string& url) override;
  OpenResult openFile(const std::filesystem::path& path) override;

 private:
  OpenResult spawn(const std::string& argument);
  std::string program_;
};

}  // namespace pf
