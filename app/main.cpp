// Refloom 20: the application. main keeps a backup of the reference-type table,
// registers the default user defaults, prepares the reference list's pasteboard type and
// runs the application (RunRefloom does these in order). With a display server named in
// the environment, and unless told --headless, the windows are put on the display. The
// display (and the toolkit under it) is loaded only then: the command-line jobs start
// without it.

#include <iostream>
#include <memory>
#include <string>

#include "app/program/RefloomProgram.h"

#ifdef REFLOOM_DISPLAY_MODULE
#include "pf/qt/Display.h"
#include "pf/qt/DisplayModule.h"

namespace {

// Loads the display module and opens the display; null, having said why, when either fails.
std::shared_ptr<void> openDisplay(pf::Runtime& runtime) {
  std::string why, platform;
  // The module stays loaded: the display's objects live on until the process ends.
  std::shared_ptr<void> display = pf::qt::openDisplayModule(
      runtime, REFLOOM_DISPLAY_MODULE, REFLOOM_DISPLAY_MODULE_NAME, &why, &platform);
  if (!display) {
    std::cerr << "refloom: no display (" << why << "); running headless\n";
    return nullptr;
  }
  std::cout << "  display: the windows are shown (" << platform << ")" << std::endl;
  return display;
}

}  // namespace
#endif

int main(int argc, char** argv) {
  const Refloom::CommandLine commandLine = Refloom::ParseCommandLine(argc, argv);
  Refloom::DisplayOpener opener;
#ifdef REFLOOM_DISPLAY_MODULE
  if (!commandLine.headless && pf::qt::Display::environmentHasDisplay()) opener = openDisplay;
#endif
  return Refloom::RunRefloom(commandLine, std::cout, std::cerr, opener);
}
