#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "HVServices/IProgress.h"
#include "Ovalith/CBaseObject.h"
#include "Ovalith/CBasePtr.h"
#include "foundation/CPHelpers2.0/CPath.h"
#include "pf/test/Command.h"
#include "pf/test/TempDir.h"

namespace zip_test {

namespace fs = std::filesystem;

// Records what the archive classes report, and answers "cancel" from the
// given update on (counting from 1; 0 never cancels).
class RecordingProgress : public HVServices::IProgress {
 public:
  explicit RecordingProgress(int cancelAt = 0) : cancelAt_(cancelAt) {}

  void BeginProgress(std::int32_t min, std::int32_t max, const wchar_t* text) noexcept override {
    ++begins;
    range = {min, max};
    prompt = text ? text : L"";
  }
  void BeginProgressNoCancel(std::int32_t, std::int32_t, const wchar_t*) noexcept override {
    ++begins;
  }
  bool EndProgress() noexcept override {
    ++ends;
    return true;
  }
  bool IncrementProgress() noexcept override { return true; }
  bool UpdateProgress(std::int32_t value) noexcept override {
    updates.push_back(value);
    return cancelAt_ == 0 || static_cast<int>(updates.size()) < cancelAt_;
  }
  bool CheckProgress() noexcept override { return true; }

  int begins = 0;
  int ends = 0;
  std::pair<int, int> range{-1, -1};
  std::wstring prompt;
  std::vector<std::int32_t> updates;

 private:
  int cancelAt_;
};

using Progress = Ovalith::CBaseObject<RecordingProgress>;

inline Ovalith::CP::v20::CPath pathOf(const fs::path& p) {
  return Ovalith::CP::v20::CPath(p.string());
}

// Runs a shell command; its exit status and what it printed on stdout.
using RunResult = pf::test::CommandResult;

// Runs a command with its standard error read as output too.
inline RunResult run(const std::string& command) {
  return pf::test::runCommand(command + " 2>&1");
}

inline std::string quoted(const std::string& text) {
  return pf::test::shellQuoted(text);
}

// Runs a python3 script given as text, with arguments.
inline RunResult python(const pf::test::TempDir& dir, const std::string& script,
                        const std::vector<std::string>& args = {}) {
  const fs::path file = dir.write("script.py", script);
  std::string command = "/usr/bin/python3 " + quoted(file.string());
  for (const auto& a : args)
    command += " " + quoted(a);
  return run(command);
}

inline void setTime(const fs::path& p, time_t when) {
  struct timespec times[2];
  times[0].tv_sec = when;
  times[0].tv_nsec = 0;
  times[1] = times[0];
  ::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

inline time_t mtimeOf(const fs::path& p) {
  struct stat info {};
  ::stat(p.c_str(), &info);
  return info.st_mtime;
}

// Every item under a folder, relative, folders with a trailing "/", mapped to
// the file's bytes (empty for folders).
inline std::map<std::string, std::string> treeOf(const fs::path& root) {
  std::map<std::string, std::string> out;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    const std::string rel = fs::relative(it->path(), root).string();
    if (it->is_directory())
      out[rel + "/"] = "";
    else
      out[rel] = pf::test::readFile(it->path());
  }
  return out;
}

// Names of the items directly in a folder.
inline std::set<std::string> namesIn(const fs::path& folder) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(folder))
    out.insert(e.path().filename().string());
  return out;
}

// Sets TZ for the lifetime of the object.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    had_ = std::getenv("TZ") != nullptr;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~ScopedTimeZone() {
    if (had_)
      ::setenv("TZ", old_.c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }

 private:
  std::string old_;
  bool had_ = false;
};

}  // namespace zip_test
