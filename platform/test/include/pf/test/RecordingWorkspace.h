#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "pf/Workspace.h"
#include "pf/test/ScopedService.h"

namespace pf::test {

// Records what the program asks the desktop to open instead of opening it. Applies the
// same refusal rules as the real workspace. Installs itself while it lives.
class RecordingWorkspace final : public pf::Workspace {
 public:
  explicit RecordingWorkspace(pf::Runtime& rt);
  RecordingWorkspace();  // the current runtime
  ~RecordingWorkspace() override;
  RecordingWorkspace(const RecordingWorkspace&) = delete;
  RecordingWorkspace& operator=(const RecordingWorkspace&) = delete;

  OpenResult openURL(const std::string& url) override;
  OpenResult openFile(const std::filesystem::path& path) override;

  // What accepted requests answer (Opened unless set).
  void setResult(OpenResult r) { result_ = r; }

  std::vector<std::string> openedURLs;
  std::vector<std::filesystem::path> openedFiles;
  std::vector<std::string> refused;

 private:
  OpenResult result_ = OpenResult::Opened;
  ScopedService<pf::Workspace> installed_;
};

}  // namespace pf::test
