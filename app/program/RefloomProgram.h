#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/program/BibliographyCommand.h"

namespace pf {
class Runtime;
}

namespace Refloom {

// What the program was asked to do.
struct CommandLine {
  bool help = false;
  // Quit once launch has finished and settled.
  bool quitAfterLaunch = false;
  // Print each window's view tree once launch has finished.
  bool dumpWindows = false;
  // Run without a display even when one is there.
  bool headless = false;
  // Quit after that many seconds of running.
  std::optional<double> runFor;
  // Make a sample library at this path and exit.
  std::optional<std::string> makeSampleLibrary;
  // Write a library's formatted bibliography and exit.
  std::optional<BibliographyOptions> bibliography;
  // Import this file into the library named by the one file argument and exit.
  std::optional<std::string> importFile;
  std::string importFilter;  // the filter's name; empty: told by the file's content
  int importDuplicates = 0;  // 0 import them, 1 leave them out, 2 into a second library
  // Set the user default "SupportSpotlightPref" (read as a library opens):
  // "0" always, "2" ask, "1" never; then exit.
  std::optional<std::string> desktopSearch;
  // Say where an import's time went.
  bool verbose = false;
  // Files to open, as the system would hand them over at launch.
  std::vector<std::string> files;
  // Why the command line was refused; empty when it was not.
  std::string error;
};

CommandLine ParseCommandLine(int argc, const char* const* argv);
void PrintUsage(std::ostream& out);

// The program: start-up, the launch sequence, the run loop until a quit (a command-line
// request, SIGTERM or the Quit command) and the shutdown, reporting what happened in a
// line each. A bibliography goes to `out` and its messages to `errors`. Answers the exit
// status: 0, 1 when the engine could not be loaded, the sample library not made, nothing
// imported or the bibliography not written, 2 for a bad command line.
//
// openDisplay, when given, puts the windows on a display once the program's runtime exists
// and before anything is shown or asked; it answers what keeps the display open (null:
// none, the program runs headless).
using DisplayOpener = std::function<std::shared_ptr<void>(pf::Runtime&)>;
int RunRefloom(const CommandLine& commandLine, std::ostream& out, std::ostream& errors,
               const DisplayOpener& openDisplay = {});

}  // namespace Refloom
