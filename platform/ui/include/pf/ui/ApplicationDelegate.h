#pragma once

#include <optional>
#include <vector>

#include "pf/Notification.h"
#include "pf/String.h"

namespace pf {

class Application;

// The answer to "should the application terminate?".
enum class TerminateReply : int {
  Cancel = 0,
  Now = 1,
  // The delegate answers later with Application::replyToApplicationShouldTerminate.
  Later = 2,
};

// The application's delegate: launch, opening files, termination. The class that
// implements it also derives from pf::Object, and sits in the responder chain after the
// application. Operations answering std::optional are optional: nullopt means "not
// implemented", and the application does what it does by default.
class ApplicationDelegate {
 public:
  virtual ~ApplicationDelegate() = default;

  virtual void applicationWillFinishLaunching(const Notification& n) {}
  virtual void applicationDidFinishLaunching(const Notification& n) {}

  // Files the system asks the application to open, before launch has finished (between
  // will and did finish launching) or later. A file the delegate does not open itself
  // (nullopt or false) goes to the shared document controller.
  virtual std::optional<bool> application_openFiles(Application& app,
                                                    const std::vector<String>& paths) {
    return std::nullopt;
  }
  virtual std::optional<bool> application_openFile(Application& app, const String& path) {
    return std::nullopt;
  }

  // Asked after launch when no file was opened; by default an untitled document opens.
  virtual std::optional<bool> applicationShouldOpenUntitledFile(Application& app) {
    return std::nullopt;
  }
  virtual std::optional<bool> applicationOpenUntitledFile(Application& app) { return std::nullopt; }

  virtual TerminateReply applicationShouldTerminate(Application& app) {
    return TerminateReply::Now;
  }
  virtual void applicationWillTerminate(const Notification& n) {}
};

}  // namespace pf
