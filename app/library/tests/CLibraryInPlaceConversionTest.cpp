// The converted library taking the old one's place, step by step, and what is left when a
// step fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <string>

#include "app/library/CLibraryInPlaceConversion.h"
#include "app/library/ImportSpec.h"
#include "pf/FileOps.h"
#include "pf/test/ScopedService.h"
#include "pf/test/TempDir.h"

namespace fs = std::filesystem;

namespace {

// Moves that fail: the n-th only, or from the n-th on (1-based), as a disk that went away
// would make them.
class FailingMoves : public pf::FileOps {
 public:
  explicit FailingMoves(int n, bool onwards = false, bool removalsFail = false)
      : n_(n), onwards_(onwards), removalsFail_(removalsFail) {}
  // The count goes up before the check, and a refused move returns EIO without calling the base,
  // so the files stay where they were. With n 3, calls 1 and 2 really move and call 3 fails; call
  // 4 moves again, unless onwards is set.
  int moveNoReplace(const std::string& a, const std::string& b) override {
    ++moves_;
    if (moves_ == n_ || (onwards_ && moves_ > n_)) return EIO;
    return pf::FileOps::moveNoReplace(a, b);
  }
  // Counted before the outcome is decided, so removals holds attempts, failed ones included.
  int removeFile(const std::string& path) override {
    ++removals;
    return removalsFail_ ? EIO : pf::FileOps::removeFile(path);
  }
  int removeTree(const std::string& path) override {
    ++removals;
    return removalsFail_ ? EIO : pf::FileOps::removeTree(path);
  }
  int removals = 0;

 private:
  int n_;
  bool onwards_;
  bool removalsFail_;
  // Forward moves and the moves that undo them share this one counter.
  int moves_ = 0;
};

// Maps each path below root to its text, and a folder to "<dir>", so comparing two maps also
// catches a stray file or an empty folder left behind.
std::map<std::string, std::string> contents(const fs::path& root) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root))
    out[fs::relative(e.path(), root).string()] =
        e.is_regular_file() ? pf::test::readFile(e.path()) : std::string("<dir>");
  return out;
}

class InPlaceConversionTest : public ::testing::Test {
 protected:
  // Some tests call this again inside their loops. It only writes these four files and removes
  // nothing, so other names left by an earlier round must be cleared by the test itself.
  void SetUp() override {
    dir.write("Refs.ozk", "old library");
    dir.write("Refs.Data/PDF/1/a.pdf", "old file");
    dir.write("Refs-converted.ozk", "new library");
    dir.write("Refs-converted.Data/PDF/1/a.pdf", "new file");
  }
  // Only the old library, exactly as it was.
  void expectOldLibraryOnly() {
    // The whole listing must match, so a leftover converted or backup name fails this as surely as
    // a changed old file.
    EXPECT_EQ(contents(dir.path()),
              (std::map<std::string, std::string>{{"Refs.ozk", "old library"},
                                                  {"Refs.Data", "<dir>"},
                                                  {"Refs.Data/PDF", "<dir>"},
                                                  {"Refs.Data/PDF/1", "<dir>"},
                                                  {"Refs.Data/PDF/1/a.pdf", "old file"}}));
  }

  // Google Test builds a new fixture for each test, but the rounds of a loop within one test share
  // this folder.
  pf::test::TempDir dir{"in-place"};
};

TEST_F(InPlaceConversionTest, NamesFollowTheLibrarysBaseName) {
  Refloom::CLibraryInPlaceConversion c(dir / "Refs.ozk");
  EXPECT_EQ(c.dataFolder(), dir / "Refs.Data");
  EXPECT_EQ(c.converted(), dir / "Refs-converted.ozk");
  EXPECT_EQ(c.convertedDataFolder(), dir / "Refs-converted.Data");
  EXPECT_EQ(c.backup(), dir / "Refs-backup.ozk");
  EXPECT_EQ(c.backupDataFolder(), dir / "Refs-backup.Data");
  // A library known only by its type code has no extension to insert before.
  Refloom::CLibraryInPlaceConversion bare(dir / "Refs");
  // With no extension the suffix goes at the end, while the data folders get the same names as for
  // Refs.ozk.
  EXPECT_EQ(bare.converted(), dir / "Refs-converted");
  EXPECT_EQ(bare.backupDataFolder(), dir / "Refs-backup.Data");
}

TEST_F(InPlaceConversionTest, SuccessPutsTheConvertedLibraryInPlaceAndOnlyThenDropsTheBackups) {
  Refloom::CLibraryInPlaceConversion c(dir / "Refs.ozk");
  std::string error;
  ASSERT_TRUE(c.swapIn(&error)) << error;
  // Comparing the full listing proves that the backup and converted names are gone, not just that
  // the new files are in place.
  EXPECT_EQ(contents(dir.path()),
            (std::map<std::string, std::string>{{"Refs.ozk", "new library"},
                                                {"Refs.Data", "<dir>"},
                                                {"Refs.Data/PDF", "<dir>"},
                                                {"Refs.Data/PDF/1", "<dir>"},
                                                {"Refs.Data/PDF/1/a.pdf", "new file"}}));
}

TEST_F(InPlaceConversionTest, AFailedMoveIsUndoneAndTheOldLibraryStaysWhatItWas) {
  for (int failing = 1; failing <= 4; ++failing) {
    SCOPED_TRACE("move " + std::to_string(failing) + " fails");
    SetUp();
    // Only this one move fails, so undoing can work: with failing 3, moves 1 and 2 are made, 3
    // returns EIO, and the undoing moves count from 4 on and go through.
    FailingMoves ops(failing);
    pf::test::ScopedService<pf::FileOps> use(ops);
    Refloom::CLibraryInPlaceConversion c(dir / "Refs.ozk");
    std::string error;
    EXPECT_FALSE(c.swapIn(&error));
    EXPECT_FALSE(error.empty());
    expectOldLibraryOnly();
  }
}

TEST_F(InPlaceConversionTest, WhenUndoingFailsTooNothingIsRemovedAndTheOldLibraryIsKept) {
  // Two moves succeed; the third and all later ones fail, so the moves already made cannot be
  // taken back.
  FailingMoves ops(3, true);
  pf::test::ScopedService<pf::FileOps> use(ops);
  Refloom::CLibraryInPlaceConversion c(dir / "Refs.ozk");
  std::string error;
  EXPECT_FALSE(c.swapIn(&error));
  // The old library now lies under its backup name, so the message has to tell the user that name.
  EXPECT_NE(error.find("Refs-backup.ozk"), std::string::npos) << error;
  // Even an attempted removal would count here. After a failed undo the files are spread over
  // several names, and deleting any could lose data.
  EXPECT_EQ(ops.removals, 0);
  EXPECT_EQ(pf::test::readFile(dir / "Refs-backup.ozk"), "old library");
  // After two moves the old data folder is still at its own place, although the old library is
  // already at its backup name.
  EXPECT_EQ(pf::test::readFile(dir / "Refs.Data/PDF/1/a.pdf"), "old file");
}

// A kill after any number of the swap's moves: the next start finishes it, or
// undoes a conversion whose swap had not begun, and leaves nothing behind.
TEST_F(InPlaceConversionTest, ASwapInterruptedAfterAnyMoveIsFinishedAtTheNextStart) {
  // Killed before each move, and (6) once every move was made but before the backups went.
  for (int killedBefore = 1; killedBefore <= 6; ++killedBefore) {
    SCOPED_TRACE("killed before move " + std::to_string(killedBefore));
    fs::remove_all(dir.path());
    // remove_all took the temporary folder itself as well, so it must exist again before SetUp
    // writes into it.
    fs::create_directories(dir.path());
    SetUp();
    {
      // Every move from this one on fails, undoing too: the files stay as the kill left them.
      FailingMoves ops(std::min(killedBefore, 5), true, killedBefore == 6);
      // Installed only within this block, so that the restart below works with moves and removals
      // that succeed again.
      pf::test::ScopedService<pf::FileOps> use(ops);
      Refloom::CLibraryInPlaceConversion c(dir / "Refs.ozk");
      (void)c.swapIn(nullptr);
      if (killedBefore == 6) {
        // Rounds 5 and 6 both let four moves through; 6 also makes removals fail. This confirms
        // that a backup is really left for the restart to clear.
        ASSERT_TRUE(fs::exists(dir / "Refs-backup.ozk"));
      }
    }
    Refloom::CLibraryInPlaceConversion again(dir / "Refs.ozk");
    // True is expected both when the swap is completed and when an unstarted one is dropped.
    ASSERT_TRUE(again.finishInterrupted());
    // In round 1 the very first move failed, so nothing was swapped: the converted files go and
    // the old library stays. From round 2 on the new library must win.
    if (killedBefore == 1) {
      expectOldLibraryOnly();
      continue;
    }
    EXPECT_EQ(contents(dir.path()),
              (std::map<std::string, std::string>{{"Refs.ozk", "new library"},
                                                  {"Refs.Data", "<dir>"},
                                                  {"Refs.Data/PDF", "<dir>"},
                                                  {"Refs.Data/PDF/1", "<dir>"},
                                                  {"Refs.Data/PDF/1/a.pdf", "new file"}}));
  }
  // Someone's own backup beside a finished conversion is left alone.
  fs::remove_all(dir.path());
  fs::create_directories(dir.path());
  SetUp();
  // The old library is still in place and the converted one still has its own name, so this backup
  // is no trace of a swap; the outcome matches round 1, with the backup kept.
  dir.write("Refs-backup.ozk", "someone's");
  Refloom::CLibraryInPlaceConversion c(dir / "Refs.ozk");
  ASSERT_TRUE(c.finishInterrupted());
  EXPECT_EQ(pf::test::readFile(dir / "Refs-backup.ozk"), "someone's");
  EXPECT_EQ(pf::test::readFile(dir / "Refs.ozk"), "old library");
  EXPECT_FALSE(fs::exists(dir / "Refs-converted.ozk"));
}

TEST_F(InPlaceConversionTest, BackupNamesAlreadyTakenAreNeverReplaced) {
  for (const char* taken : {"Refs-backup.ozk", "Refs-backup.Data/keep.txt"}) {
    SCOPED_TRACE(taken);
    SetUp();
    // In the second round the file inside makes Refs-backup.Data itself the taken name.
    dir.write(taken, "someone's");
    Refloom::CLibraryInPlaceConversion c(dir / "Refs.ozk");
    std::string error;
    EXPECT_FALSE(c.swapIn(&error));
    EXPECT_EQ(pf::test::readFile(dir / taken), "someone's");
    EXPECT_EQ(pf::test::readFile(dir / "Refs.ozk"), "old library");
    EXPECT_EQ(pf::test::readFile(dir / "Refs.Data/PDF/1/a.pdf"), "old file");
    // A refused swap also discards the converted library and its data folder.
    EXPECT_FALSE(fs::exists(dir / "Refs-converted.ozk"));
    EXPECT_FALSE(fs::exists(dir / "Refs-converted.Data"));
    // SetUp would not remove these, and the first round's backup would otherwise block the second.
    // remove_all accepts a path that does not exist.
    fs::remove_all(dir / "Refs-backup.ozk");
    fs::remove_all(dir / "Refs-backup.Data");
  }
}

TEST_F(InPlaceConversionTest, ALibraryWithoutDataFolderGetsTheConvertedOne) {
  // With no old data folder there is nothing to set aside for it, yet the converted folder must
  // still take the Refs.Data name.
  fs::remove_all(dir / "Refs.Data");
  Refloom::CLibraryInPlaceConversion c(dir / "Refs.ozk");
  std::string error;
  ASSERT_TRUE(c.swapIn(&error)) << error;
  EXPECT_EQ(pf::test::readFile(dir / "Refs.ozk"), "new library");
  EXPECT_EQ(pf::test::readFile(dir / "Refs.Data/PDF/1/a.pdf"), "new file");
  EXPECT_FALSE(fs::exists(dir / "Refs-backup.ozk"));
}

TEST(ImportSpec, StartsWithTheDefaultsOfAnImportRequest) {
  Controller::ImportSpec spec;
  EXPECT_EQ(spec.importOption, 0);
  EXPECT_TRUE(spec.path.empty());
  EXPECT_TRUE(spec.filter.empty());
  EXPECT_EQ(spec.duplicates, 0);
  // Unlike path and filter, this text does not start empty; the exact wording is compared.
  EXPECT_EQ(spec.textTranslation, L"No Translation");
  EXPECT_FALSE(spec.includeSubfolders);
  EXPECT_FALSE(spec.createFolderGroups);
}

}  // namespace
