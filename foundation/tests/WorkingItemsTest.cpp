#include "foundation/Common/WorkingItems.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "pf/test/TempDir.h"

namespace fs = std::filesystem;

namespace {

// A process number that no running process has: one of a child that has ended.
long EndedProcess() {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  int status = 0;
  (void)::waitpid(pid, &status, 0);
  return pid;
}

std::set<std::string> NamesIn(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.insert(entry.path().filename().string());
  return names;
}

// What killed runs left goes; what a running process works on, and what only
// looks alike, stays.
TEST(WorkingItems, WhatEndedProcessesLeftGoesAndTheRestStays) {
  pf::test::TempDir dir("working-items");
  const std::string ended = std::to_string(EndedProcess());
  const std::string running = std::to_string(::getpid());
  dir.write(".Lib.ozk." + ended + "-0123456789ab.converting.ozk", "scratch");
  dir.write(".Lib.Data." + ended + "-0123456789ab.expanding/PDF/1/a.pdf", "half");
  dir.write(".Lib.ozk." + running + "-0123456789ab.copying", "in use");
  dir.write(".refloom-tmp-" + ended + "-Ab12Cd", "a killed copy");
  dir.write(".refloom-tmp-" + running + "-Ab12Cd", "a copy being written");
  dir.write(".refloom-tmp-" + ended + "-Folder/inside", "a folder of that name");
  dir.write(".refloom-tmp-Ab12Cd", "no writer named");
  dir.write("Lib.ozk", "the library");
  EXPECT_EQ(Common::RemoveStaleWorkingItems(dir.path()), 3u);
  EXPECT_EQ(
      NamesIn(dir.path()),
      (std::set<std::string>{
          ".Lib.ozk." + running + "-0123456789ab.copying", ".refloom-tmp-" + running + "-Ab12Cd",
          ".refloom-tmp-" + ended + "-Folder", ".refloom-tmp-Ab12Cd", "Lib.ozk"}));
}

}  // namespace
