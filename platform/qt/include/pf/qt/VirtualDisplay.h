#pragma once

#include <string>

namespace pf::qt {

// An X server of the process's own without a screen (Xvfb), for tests and benchmarks that
// need a display where none runs: started on first use with a 1440 × 900 screen and
// stopped when the process ends. Each ensure() names it in DISPLAY (a test that starts
// other programs puts DISPLAY back when it is done, so that they run headless).
class VirtualDisplay {
 public:
  // Starts the server unless this process has one; false (with the reason) when it cannot.
  static bool ensure(std::string* error = nullptr);
  // Starts a window manager (openbox) on that server unless one runs there, and waits until
  // it manages the screen, so that windows are placed, framed and focused as on a desktop;
  // false (with the reason) when none can be started. Stopped before the server.
  static bool ensureWindowManager(std::string* error = nullptr);
  // The display's name (":N"), empty before ensure() succeeded.
  static std::string name();
};

}  // namespace pf::qt
