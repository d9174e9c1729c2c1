/*
 * Drives FolderWatcher against real folders in a temporary directory. Each test changes the file
 * system, lets the run loop work for some seconds with run, and then counts the entries the
 * callback added to reports. Since events are read only while the loop runs, changes made between
 * two runs are gathered into one report.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "pf/fsevents/FolderWatcher.h"
#include "pf/test/TempDir.h"
#include "pf/test/TestRuntime.h"

namespace {

namespace fs = std::filesystem;

struct Reports {
  std::vector<double> times;
  std::vector<std::string> paths;
};

class FolderWatcherTest : public ::testing::Test {
 protected:
  pf::test::TestRuntime rt;
  pf::test::TempDir dir;
  // Built from dir, so it must stay declared after it.
  fs::path folder = dir / "Watched";
  Reports reports;

  // Passes the folder with a trailing slash, which the reported path must not show.
  std::unique_ptr<pf::FolderWatcher> watch(double latency = 5) {
    auto w = std::make_unique<pf::FolderWatcher>(
        folder.string() + "/", latency, [this](const std::vector<std::string>& paths) {
          reports.times.push_back(rt.clock().monotonic());
          reports.paths.insert(reports.paths.end(), paths.begin(), paths.end());
        });
    EXPECT_TRUE(w->start());
    return w;
  }
  void run(double seconds) { rt.driver().runFor(seconds); }
};

TEST_F(FolderWatcherTest, CoalescesABurstIntoOneReportAfterTheLatency) {
  fs::create_directories(folder);
  auto w = watch();
  const double start = rt.clock().monotonic();
  for (int i = 0; i < 20; ++i)
    dir.write("Watched/f" + std::to_string(i) + ".pdf", "x");
  // The report is due at 5.0 seconds, between the checks at 4.9 and 5.1.
  run(4.9);
  EXPECT_TRUE(reports.times.empty());
  run(0.2);
  ASSERT_EQ(reports.times.size(), 1u);
  EXPECT_NEAR(reports.times[0] - start, 5.0, 0.01);
  EXPECT_EQ(reports.paths, std::vector<std::string>{folder.string()});
  // A later change is a new report.
  fs::remove(folder / "f3.pdf");
  run(6);
  EXPECT_EQ(reports.times.size(), 2u);
}

TEST_F(FolderWatcherTest, ChangesInsideSubfoldersAreNotTheFolders) {
  fs::create_directories(folder / "sub");
  auto w = watch(1);
  // The write raises events on sub, which has no watch of its own, and none on the watched folder.
  dir.write("Watched/sub/inner.pdf", "x");
  run(3);
  EXPECT_TRUE(reports.times.empty());
  dir.write("Watched/outer.pdf", "x");
  run(3);
  EXPECT_EQ(reports.times.size(), 1u);
}

TEST_F(FolderWatcherTest, FollowsTheFolderThroughRemovalRenameAndReplacement) {
  fs::create_directories(folder);
  auto w = watch(1);
  ASSERT_TRUE(w->isWatchingFolder());

  // Both the folder's and the parent's watch see the removal; the latency makes one report of it.
  fs::remove_all(folder);
  run(2);
  EXPECT_EQ(reports.times.size(), 1u);
  EXPECT_FALSE(w->isWatchingFolder());

  fs::create_directories(folder);  // made again
  run(2);
  EXPECT_EQ(reports.times.size(), 2u);
  EXPECT_TRUE(w->isWatchingFolder());
  dir.write("Watched/a.pdf", "x");
  run(2);
  EXPECT_EQ(reports.times.size(), 3u);

  fs::rename(folder, dir / "Moved");  // renamed away: its changes are no longer ours
  run(2);
  EXPECT_EQ(reports.times.size(), 4u);
  dir.write("Moved/b.pdf", "x");
  run(2);
  EXPECT_EQ(reports.times.size(), 4u);

  // Making Other touches the parent too, but its name does not match, so only the rename counts.
  fs::create_directories(dir / "Other");  // replaced by another folder moved in
  fs::rename(dir / "Other", folder);
  run(2);
  EXPECT_EQ(reports.times.size(), 5u);
  dir.write("Watched/c.pdf", "x");
  run(2);
  EXPECT_EQ(reports.times.size(), 6u);
}

TEST_F(FolderWatcherTest, OwnChangesAnnouncedAreNotReportedWhereAsked) {
  fs::create_directories(folder / "Done");
  dir.write("Watched/a.pdf", "x");
  auto own = std::make_unique<pf::FolderWatcher>(
      folder.string(), 1, [this](const std::vector<std::string>&) { reports.times.push_back(0); },
      true);
  ASSERT_TRUE(own->start());
  int plainReports = 0;
  pf::FolderWatcher plain(folder.string(), 1,
                          [&](const std::vector<std::string>&) { ++plainReports; });
  ASSERT_TRUE(plain.start());
  // The announcement may follow the rename here, because the event is not read until run. Moving
  // the file out of the folder raises one event for a.pdf, which the one announcement covers.
  fs::rename(folder / "a.pdf", folder / "Done/a.pdf");
  pf::FolderWatcher::noteOwnChange((folder / "a.pdf").string());
  run(3);
  EXPECT_TRUE(reports.times.empty());
  EXPECT_EQ(plainReports, 1);
  dir.write("Watched/b.pdf", "x");  // someone else's
  run(3);
  EXPECT_EQ(reports.times.size(), 1u);
}

TEST_F(FolderWatcherTest, StopDropsAPendingReport) {
  fs::create_directories(folder);
  auto w = watch();
  dir.write("Watched/a.pdf", "x");
  // Long enough to read the event and start the 5-second timer, too short for it to fire.
  run(1);
  w->stop();
  run(10);
  EXPECT_TRUE(reports.times.empty());
  EXPECT_FALSE(w->isStarted());
}

TEST_F(FolderWatcherTest, AFolderMissingAtStartIsWatchedOnceItAppears) {
  // start still succeeds inside watch, as the parent folder exists and can be watched.
  auto w = watch(1);
  EXPECT_FALSE(w->isWatchingFolder());
  fs::create_directories(folder);
  run(2);
  EXPECT_EQ(reports.times.size(), 1u);
  dir.write("Watched/a.pdf", "x");
  run(2);
  EXPECT_EQ(reports.times.size(), 2u);
}

}  // namespace
