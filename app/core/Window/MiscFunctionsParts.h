#pragma once

#include <functional>
#include <optional>

#include "pf/String.h"

namespace pf {
class ApplicationLauncher;
}

// What the application menu's own commands reach in the subsystems above the
// core. The program fills the entries when it registers those subsystems; an
// entry left empty is a part the program does not have, and its command does
// nothing (an update check is then never running).
struct MiscFunctionsParts {
  // The program's parts (one set per process).
  static MiscFunctionsParts& shared();

  // --- preferences and application dialogs
  // An indeterminate progress window with a prompt whose indicator animates on a
  // thread of its own: show puts it up without a cancel button, hide closes it.
  struct ProgressWindow {
    std::function<void()> beginProgressNoCancel;
    std::function<void()> endProgress;
  };
  std::function<ProgressWindow(const pf::String& prompt)> initIndeterminateWithPrompt_makeThreaded;

  // --- scripting, services and updates
  // Checks for updates on request and waits for the result.
  std::function<void()> check_for_updates_sync;
  std::function<bool()> is_check_for_updates_running;

  // --- library controllers
  // The new-library save panel (title, folder, proposed name): the chosen
  // library path, or nothing when cancelled.
  std::function<std::optional<pf::String>(const pf::String& title, const pf::String& directory,
                                          const pf::String& file)>
      runPickerWithTitle_forDirectory_file;
};
