#include "foundation/Common/WorkingItems.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "pf/FileOps.h"
#include "pf/test/ScopedService.h"
#include "pf/test/TempDir.h"
#include "pf/test/TestRuntime.h"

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

// In a library's folder of stored PDFs only the copies that ended writers were saving
// go: one folder deep, never through a link, never a file of another name or kind.
TEST(WorkingItems, OnlyEndedWritersCopiesGoFromTheStoredFiles) {
  pf::test::TempDir dir("working-items-pdf");
  pf::test::TempDir elsewhere("working-items-elsewhere");
  const std::string ended = std::to_string(EndedProcess());
  const std::string running = std::to_string(::getpid());
  const std::string killed = ".refloom-tmp-" + ended + "-Ab12Cd";
  struct StoredItem {
    std::string path;
    bool stays;
  };
  const std::vector<StoredItem> entries = {
      {"1/paper.pdf", true},
      {"1/" + killed, false},
      {"2/" + killed, false},
      {killed, false},
      {"3/.refloom-tmp-" + running + "-Ab12Cd", true},
      {"4/.refloom-tmp-" + ended + "-Ab12C", true},
      {"5/.refloom-tmp-" + ended + "-Ab12Cd.pdf", true},
      {"6/refloom-tmp-" + ended + "-Ab12Cd", true},
      {"7/deeper/" + killed, true},
      {"8/" + killed + "/inside", true},
  };
  for (const StoredItem& e : entries)
    dir.write("PDF/" + e.path, "bytes");
  elsewhere.write(killed, "not ours to clear");
  fs::create_directory_symlink(elsewhere.path(), dir / "PDF" / "9");
  fs::create_directories(dir / "PDF" / "10");
  fs::create_symlink(elsewhere / killed, dir / "PDF" / "10" / killed);
  fs::create_directory_symlink(elsewhere.path(), dir / "Linked");

  EXPECT_EQ(Common::RemoveStaleTemporaryFiles(dir / "Linked", true), 0u);
  EXPECT_EQ(Common::RemoveStaleTemporaryFiles(dir / "PDF", true), 3u);
  for (const StoredItem& e : entries)
    EXPECT_EQ(fs::exists(fs::symlink_status(dir / "PDF" / e.path)), e.stays) << e.path;
  EXPECT_TRUE(fs::is_symlink(dir / "PDF" / "10" / killed));
  EXPECT_EQ(pf::test::readFile(elsewhere / killed), "not ours to clear");
}

}  // namespace

namespace {

// Stops the process, as a kill would, before its `stopAt`-th move.
struct StoppingMoves : pf::FileOps {
  explicit StoppingMoves(int stopAt) : left(stopAt) {}
  int moveNoReplace(const std::string& from, const std::string& to) override {
    if (left-- == 0) ::_exit(0);
    return pf::FileOps::moveNoReplace(from, to);
  }
  int left;
};

// A new library "Lib" made in an installing item beside an old one, in a child
// that stops before its `stopAt`-th move; answers whether it got to the end.
bool InstallInChild(const fs::path& folder, int stopAt, bool replace) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const fs::path item = Common::WorkingItemBeside(folder / "Lib.ozk", "installing");
    fs::create_directories(item / "Lib.Data");
    std::ofstream(item / "Lib.Data" / "new.txt") << "new data";
    std::ofstream(item / "Lib.ozk") << "new library";
    if (replace) fs::create_directory(item / Common::kReplacingFolder);
    StoppingMoves stopping(stopAt);
    pf::test::ScopedService<pf::FileOps> use(stopping);
    ::_exit(Common::InstallWorkingItem(item) ? 42 : 43);
  }
  int status = 0;
  (void)::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 42;
}

}  // namespace

// A result moving into place, replacing what the user agreed to, stopped before
// each of its moves in turn: the next start finishes it, and the old library
// is beside the new one under names that say so, a library and its data folder
// still a pair.
TEST(WorkingItems, AnInstallStoppedAtAnyMoveIsFinishedByTheNextStart) {
  pf::test::TempDir dir("working-items-install");
  pf::test::TestRuntime runtime;
  bool finished = false;
  for (int stopAt = 0; !finished; ++stopAt) {
    SCOPED_TRACE("stopped before move " + std::to_string(stopAt));
    ASSERT_LT(stopAt, 20);
    fs::remove_all(dir.path());
    fs::create_directories(dir.path());
    dir.write("Lib.ozk", "old library");
    dir.write("Lib.Data/old.txt", "old data");
    dir.write("Lib (replaced).ozk", "replaced before");
    finished = InstallInChild(dir.path(), stopAt, true);
    if (!finished) (void)Common::RemoveStaleWorkingItems(dir.path());
    EXPECT_EQ(NamesIn(dir.path()),
              (std::set<std::string>{"Lib.ozk", "Lib.Data", "Lib (replaced).ozk",
                                     "Lib (replaced 2).ozk", "Lib (replaced 2).Data"}));
    EXPECT_EQ(pf::test::readFile(dir / "Lib.ozk"), "new library");
    EXPECT_EQ(pf::test::readFile(dir / "Lib.Data" / "new.txt"), "new data");
    EXPECT_EQ(pf::test::readFile(dir / "Lib (replaced 2).ozk"), "old library");
    EXPECT_EQ(pf::test::readFile(dir / "Lib (replaced 2).Data" / "old.txt"), "old data");
    EXPECT_EQ(pf::test::readFile(dir / "Lib (replaced).ozk"), "replaced before");
  }
}

// Without the user's word nothing is replaced: a result whose names are taken
// stays out, and the next start clears it; with free names it moves in.
TEST(WorkingItems, AnInstallReplacesNothingUnlessTheUserAgreed) {
  pf::test::TempDir dir("working-items-keep");
  pf::test::TestRuntime runtime;
  dir.write("Lib.Data/old.txt", "old data");
  EXPECT_FALSE(InstallInChild(dir.path(), 100, false));
  EXPECT_EQ(Common::RemoveStaleWorkingItems(dir.path()), 1u);
  EXPECT_EQ(NamesIn(dir.path()), std::set<std::string>{"Lib.Data"});
  EXPECT_EQ(pf::test::readFile(dir / "Lib.Data" / "old.txt"), "old data");

  fs::remove_all(dir / "Lib.Data");
  for (int stopAt : {0, 1}) {
    EXPECT_FALSE(InstallInChild(dir.path(), stopAt, false));
    (void)Common::RemoveStaleWorkingItems(dir.path());
    EXPECT_EQ(NamesIn(dir.path()), (std::set<std::string>{"Lib.ozk", "Lib.Data"}));
    EXPECT_EQ(pf::test::readFile(dir / "Lib.ozk"), "new library");
    fs::remove(dir / "Lib.ozk");
    fs::remove_all(dir / "Lib.Data");
  }
}
