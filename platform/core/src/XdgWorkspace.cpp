#include "pf/XdgWorkspace.h"

#include <chrono>

#include "pf/Runtime.h"
#include "platform/core/src/BriefProgram.h"

namespace pf {

namespace {

// xdg-open usually returns once the handler started; one that lingers is reaped later.
constexpr auto kWaitForOpener = std::chrono::seconds(5);

}  // namespace

Workspace::OpenResult XdgWorkspace::openURL(const std::string& url) {
  if (!isOpenableURL(url)) {
    Runtime::current().log("workspace: refused to open \"" + url + "\"");
    return OpenResult::Refused;
  }
  return spawn(url);
}

Workspace::OpenResult XdgWorkspace::openFile(const std::filesystem::path& path) {
  std::error_code ec;
  auto abs = std::filesystem::absolute(path, ec);
  if (ec || path.empty() || !std::filesystem::exists(abs, ec)) return OpenResult::Refused;
  // An absolute path never starts with '-', so the opener cannot read it as an option.
  return spawn(abs.string());
}

Workspace::OpenResult XdgWorkspace::spawn(const std::string& argument) {
  switch (runBriefProgram({program_, argument}, kWaitForOpener)) {
    case BriefProgramOutcome::NotStarted:
      Runtime::current().log("workspace: cannot run " + program_);
      return OpenResult::NoHandler;
    case BriefProgramOutcome::Failed:
      return OpenResult::NoHandler;
    default:
      return OpenResult::Opened;
  }
}

}  // namespace pf
