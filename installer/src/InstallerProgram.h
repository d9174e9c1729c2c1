#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pf {
class Runtime;
}

// What refloom-installer was asked to do.
struct InstallerCommandLine {
  // The wizard's launch mode; none: the application installer.
  std::optional<int> mode;
  bool headless = false;
  std::string root = "/";
  std::string resources;  // the installer's resource folder; empty: the program's own
  std::string script;     // the headless wizard's steps, one a line
  std::string answers;    // the answers to its questions, one a line
  std::vector<std::string> elevate{"/usr/bin/pkexec"};
  bool help = false;
  std::string error;
};

InstallerCommandLine ParseInstallerCommandLine(int argc, const char* const* argv);
void PrintInstallerUsage(std::ostream& out);

// The program: the application installer's window, or the wizard in the mode asked for,
// on the display when opener gives one, else headless (questions answered from the answers
// file or by their default buttons, the wizard's pages turned by the script's steps or by
// Next). Answers the exit status: 0 done, 1 a step failed (its message is printed), 2 a bad
// command line, 3 cancelled, 4 no window could be made.
using InstallerDisplayOpener = std::function<std::shared_ptr<void>(pf::Runtime&)>;
int RunInstaller(const InstallerCommandLine& commandLine, std::ostream& out, std::ostream& errors,
                 const InstallerDisplayOpener& opener = {});
