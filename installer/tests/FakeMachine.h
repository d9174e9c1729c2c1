#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pf/test/Command.h"
#include "pf/test/ScopedEnv.h"
#include "pf/test/TempDir.h"

namespace installertest {

namespace fs = std::filesystem;

// A machine of the test's own for the installer: a home folder with its XDG folders and
// runtime folder, and a root that stands for "/" with the packaged word processor
// stand-in in it (a script that says its version, as wordhost --version does). The
// environment of this process points at it while the object lives, so that the installer
// programs the tests start, and their helpers, see only this machine.
class FakeMachine {
 public:
  explicit FakeMachine(const std::string& wordVersion = "16.0") {
    fs::create_directories(home);
    fs::create_directories(run);
    ::chmod(run.c_str(), 0700);
    env.set("HOME", home.string());
    env.set("XDG_CONFIG_HOME", (home / ".config").string());
    env.set("XDG_DATA_HOME", (home / ".local/share").string());
    env.set("XDG_STATE_HOME", (home / ".local/state").string());
    env.set("XDG_CACHE_HOME", (home / ".cache").string());
    env.set("XDG_RUNTIME_DIR", run.string());
    env.set("XDG_DATA_DIRS", "/usr/share");
    env.set("DISPLAY", nullptr);
    env.set("WAYLAND_DISPLAY", nullptr);
    wordhost = root / "usr/lib/refloom/bin/wordhost";
    executable(wordhost, "#!/bin/sh\n[ \"$1\" = --version ] && echo " + wordVersion + "\nexit 0\n");
  }

  // Writes an executable file.
  static void executable(const fs::path& path, const std::string& text) {
    pf::test::writeFile(path, text);
    fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
  }

  fs::path startupFolder() const { return home / ".local/share/wordhost/Startup"; }
  fs::path logFile() const { return home / ".local/state/refloom/Refloom 20 Stub Install.log"; }
  fs::path manifest() const {
    return root / "usr/share/google-chrome/extensions/pkgcbhaenmdbjlhjfofpehlkcnmcajop.json";
  }

  // The log's messages, without their dates.
  std::vector<std::string> log() const {
    std::vector<std::string> lines;
    std::ifstream in(logFile());
    for (std::string line; std::getline(in, line);) {
      // "2024-05-17 14:03:22 +0200 message"
      lines.push_back(line.size() >= 26 ? line.substr(26) : line);
    }
    return lines;
  }

  // Runs refloom-installer on this machine with the steps and answers given (one a line)
  // and the arguments; what it printed, both outputs, and its exit status.
  pf::test::CommandResult install(const std::vector<std::string>& arguments,
                                  const std::vector<std::string>& steps = {},
                                  const std::vector<std::string>& answers = {}) {
    std::string command = pf::test::shellQuoted(REFLOOM_INSTALLER) + " --headless --root " +
                          pf::test::shellQuoted(root.string()) + " --elevate-with none";
    if (!steps.empty())
      command += " --script " + pf::test::shellQuoted(lines("steps", steps).string());
    if (!answers.empty())
      command += " --answers " + pf::test::shellQuoted(lines("answers", answers).string());
    for (const std::string& a : arguments)
      command += " " + pf::test::shellQuoted(a);
    return pf::test::runCommand(command + " 2>&1");
  }

  pf::test::TempDir dir{"refloom-installer"};
  const fs::path home = dir / "home";
  const fs::path root = dir / "root";
  const fs::path run = dir / "run";
  fs::path wordhost;

 private:
  fs::path lines(const std::string& name, const std::vector<std::string>& text) {
    std::ostringstream all;
    for (const std::string& line : text)
      all << line << "\n";
    return dir.write(name + std::to_string(++files_) + ".txt", all.str());
  }

  pf::test::ScopedEnv env;
  int files_ = 0;
};

// Whether the lines hold each of the parts, in this order, each in a later line than the
// one before (a part is found inside a line). The first part missing, or empty.
inline std::string MissingInOrder(const std::vector<std::string>& lines,
                                  const std::vector<std::string>& parts) {
  std::size_t at = 0;
  for (const std::string& part : parts) {
    while (at < lines.size() && lines[at].find(part) == std::string::npos)
      ++at;
    if (at == lines.size()) return part;
    ++at;
  }
  return {};
}

inline bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

inline std::string Joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& l : lines)
    all += l + "\n";
  return all;
}

}  // namespace installertest
