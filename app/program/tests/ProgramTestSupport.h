#pragma once

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pf/AppPreferences.h"
#include "pf/test/TempDir.h"

namespace programtest {

// HOME and the XDG folders inside a fresh temporary folder, with the preference store
// there, for the life of the object.
class ScopedHome {
 public:
  ScopedHome() {
    setenv("REFLOOM_RESOURCE_DIR", REFLOOM_BINARY_DIR "/Resources", 0);
    set("HOME", dir_.path());
    set("XDG_CONFIG_HOME", dir_.path() / ".config");
    set("XDG_DATA_HOME", dir_.path() / ".local/share");
    set("XDG_CACHE_HOME", dir_.path() / ".cache");
    std::filesystem::create_directories(dir_.path() / "run");
    std::filesystem::permissions(dir_.path() / "run", std::filesystem::perms::owner_all);
    set("XDG_RUNTIME_DIR", dir_.path() / "run");
    prefs_.emplace(std::make_shared<pf::AppPreferences>(dir_.path() / ".config/Refloom"));
  }
  ~ScopedHome() {
    prefs_.reset();
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second)
        setenv(it->first.c_str(), it->second->c_str(), 1);
      else
        unsetenv(it->first.c_str());
    }
  }
  ScopedHome(const ScopedHome&) = delete;
  ScopedHome& operator=(const ScopedHome&) = delete;

  const std::filesystem::path& path() const { return dir_.path(); }
  std::filesystem::path appSupport() const { return dir_.path() / ".local/share"; }
  std::filesystem::path write(const std::filesystem::path& rel, const std::string& text) const {
    return dir_.write(rel, text);
  }

 private:
  void set(const char* name, const std::filesystem::path& value) {
    const char* old = std::getenv(name);
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    setenv(name, value.c_str(), 1);
  }

  pf::test::TempDir dir_{"refloom-program"};
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
  std::optional<pf::AppPreferences::ScopedCurrent> prefs_;
};

// Loads the real engine from the build's resource folder, once per process.
bool LoadRealEngine();
// A new, empty library at path, made through the engine and closed again.
bool MakeLibrary(const std::filesystem::path& path);

// What a finished run of a program gave.
struct ProgramRun {
  int status = -1;  // the exit status; -1 when it did not exit normally
  std::string out;
  std::string err;
};
// Runs a program with arguments (the environment of this process) and waits for it, for
// at most a generous guard time (then it is killed).
ProgramRun RunProgram(const std::vector<std::string>& args);

// A program running in the background, its standard output read line by line.
class RunningProgram {
 public:
  explicit RunningProgram(const std::vector<std::string>& args);
  ~RunningProgram();
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  // Reads until a line containing text arrives; false when the program ends first or the
  // guard time passes.
  bool waitForLine(const std::string& text);
  void signal(int sig);
  // Waits for the end; the exit status, -1 when it did not exit normally.
  int wait();
  const std::string& out() const { return m_out; }

 private:
  bool readSome(int timeoutMs);
  int m_pid = -1;
  int m_outFd = -1;
  std::string m_out;
  bool m_reaped = false;
  int m_status = -1;
};

// The platform's test peer standing in for the word processor with its add-in: it
// registers under the word processor's bundle identifier and records the 'PNWS' events
// it receives.
class WordPeer {
 public:
  WordPeer();
  ~WordPeer();
  WordPeer(const WordPeer&) = delete;
  WordPeer& operator=(const WordPeer&) = delete;

  bool ready() const { return m_ready; }
  // The event ids it received, in order, as four-character text.
  std::vector<std::string> received() const;

 private:
  int m_pid = -1;
  bool m_ready = false;
};

}  // namespace programtest
