#include "pf/test/RecordingWorkspace.h"

#include "pf/Runtime.h"

namespace pf::test {

RecordingWorkspace::RecordingWorkspace(pf::Runtime& rt) : installed_(*this, rt) {}

RecordingWorkspace::RecordingWorkspace() : RecordingWorkspace(pf::Runtime::current()) {}

RecordingWorkspace::~RecordingWorkspace() = default;

pf::Workspace::OpenResult RecordingWorkspace::openURL(const std::string& url) {
  if (!isOpenableURL(url)) {
    refused.push_back(url);
    return OpenResult::Refused;
  }
  if (result_ == OpenResult::Opened) openedURLs.push_back(url);
  return result_;
}

pf::Workspace::OpenResult RecordingWorkspace::openFile(const std::filesystem::path& path) {
  std::error_code ec;
  if (path.empty() || !std::filesystem::exists(path, ec)) {
    refused.push_back(path.string());
    return OpenResult::Refused;
  }
  if (result_ == OpenResult::Opened) openedFiles.push_back(std::filesystem::absolute(path, ec));
  return result_;
}

}  // namespace pf::test
