// Refloom 20: the application. main keeps a backup of the reference-type table,
// registers the default user defaults, prepares the reference list's pasteboard type and
// runs the application (RunRefloom does these in order). With a display server named in
// the environment, and unless told --headless, the windows are put on the display.

#include <iostream>
#include <memory>
#include <string>

#include "app/program/RefloomProgram.h"

#ifdef REFLOOM_WITH_DISPLAY
#include "pf/qt/Display.h"
#endif

int main(int argc, char** argv) {
  const Refloom::CommandLine commandLine = Refloom::ParseCommandLine(argc, argv);
  Refloom::DisplayOpener openDisplay;
#ifdef REFLOOM_WITH_DISPLAY
  if (!commandLine.headless && pf::qt::Display::environmentHasDisplay())
    openDisplay = [](pf::Runtime& runtime) -> std::shared_ptr<void> {
      std::string why;
      std::shared_ptr<pf::qt::Display> display = pf::qt::Display::open(runtime, &why);
      if (!display) {
        std::cerr << "refloom: no display (" << why << "); running headless\n";
        return nullptr;
      }
      std::cout << "  display: the windows are shown (" << display->platformName() << ")"
                << std::endl;
      return display;
    };
#endif
  return Refloom::RunRefloom(commandLine, std::cout, std::cerr, openDisplay);
}
