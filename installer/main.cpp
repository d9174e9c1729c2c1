// refloom-installer: installs the program into the user's Applications folder, and its
// wizard installs, changes and removes the components that work with other programs (the
// word processor's add-in, content files, the browser's extension entry) and patches
// installed copies. With a display the windows are shown; without one (or --headless) it
// runs from scripted steps and answers. Started again as its own administrator helper
// (--administrator-session) through pkexec, it runs the steps that need those rights.
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

#include "installer/src/InstallerProgram.h"
#include "installer/src/PlatformOps.h"

#ifdef REFLOOM_DISPLAY_MODULE
#include "pf/qt/Display.h"
#include "pf/qt/DisplayModule.h"

namespace {

std::shared_ptr<void> openInstallerDisplay(pf::Runtime& runtime) {
  std::string why, platform;
  std::shared_ptr<void> display = pf::qt::openDisplayModule(
      runtime, REFLOOM_DISPLAY_MODULE, REFLOOM_DISPLAY_MODULE_NAME, &why, &platform);
  if (!display) std::cerr << "refloom-installer: no display (" << why << "); running headless\n";
  return display;
}

}  // namespace
#endif

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--administrator-session") == 0)
    return RunAdministratorSession();
  const InstallerCommandLine commandLine = ParseInstallerCommandLine(argc, argv);
  InstallerDisplayOpener opener;
#ifdef REFLOOM_DISPLAY_MODULE
  if (!commandLine.headless && pf::qt::Display::environmentHasDisplay())
    opener = openInstallerDisplay;
#endif
  return RunInstaller(commandLine, std::cout, std::cerr, opener);
}
