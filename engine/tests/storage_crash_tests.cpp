#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <thread>

#include "engine/src/storage/LibraryFiles.h"
#include "engine/src/storage/WordIndex.h"
#include "engine/tests/storage_fixture.h"

namespace fs = std::filesystem;

namespace OZ::Store::test {
namespace {

constexpr int kBatch = 3000;

std::vector<RecordData> makeBatch(int seed) {
  std::vector<RecordData> batch;
  batch.reserve(kBatch);
  for (int i = 0; i < kBatch; ++i) {
    RecordData r =
        sampleRecord(L"Batch " + std::to_wstring(seed) + L" record " + std::to_wstring(i));
    r.setField(Fields::kAbstract, StyledText(std::wstring(800, L'a' + (i % 26))));
    batch.push_back(std::move(r));
  }
  return batch;
}

// How a child stores its batches.
enum class Storing {
  kThroughTheLog,
  // Straight into the file, as a large import's, with a cache small enough that the
  // file holds much of it before the commit.
  kStraight,
  // Straight, in parts word-indexed as one run, as a file of several parts is imported.
  kStraightInParts,
};

// The child imports batch after batch; it tells the parent through the pipe
// when the current batch reaches `signalAt` records, and never stops by itself.
[[noreturn]] void importForever(const fs::path& path, int signalFd, std::size_t signalAt,
                                Storing storing) {
  std::unique_ptr<Library> lib;
  if (!Library::open(path, {}, lib).isOk()) _exit(2);
  if (storing != Storing::kThroughTheLog && !lib->db().exec("PRAGMA cache_size=32").isOk())
    _exit(4);
  for (int round = 0;; ++round) {
    auto batch = makeBatch(round);
    bool told = false;
    const auto progress = [&](std::size_t before) {
      return [&, before](std::size_t done, std::size_t) {
        if (!told && before + done >= signalAt) {
          told = true;
          (void)!::write(signalFd, "x", 1);
        }
        return true;
      };
    };
    auto import = [&] { return lib->records().importRecords(batch, nullptr, progress(0)); };
    auto inParts = [&]() -> Status {
      // The first part large enough to be indexed on several threads.
      RecordTable::ImportRun run(*lib);
      std::size_t before = 0;
      for (const std::size_t size : {std::size_t{2100}, std::size_t{450}, std::size_t{450}}) {
        std::vector<RecordData> part(std::make_move_iterator(batch.begin() + before),
                                     std::make_move_iterator(batch.begin() + before + size));
        Status status = lib->records().importRecords(part, nullptr, progress(before), run);
        if (!status) return status;
        before += size;
      }
      return run.finish();
    };
    Status status = storing == Storing::kThroughTheLog ? import()
                    : storing == Storing::kStraight    ? lib->writeStraight(import)
                                                       : lib->writeStraight(inParts);
    if (!status) _exit(3);
  }
}

// A library of ten records, its log copied in as it closes.
void makeLibraryOfTen(const fs::path& path) {
  std::unique_ptr<Library> lib;
  ASSERT_TRUE(Library::create(path, {}, lib).isOk());
  std::vector<RecordData> seed;
  for (int i = 0; i < 10; ++i)
    seed.push_back(sampleRecord(L"Before " + std::to_wstring(i)));
  ASSERT_TRUE(lib->records().importRecords(seed, nullptr).isOk());
}

// A child imports into the library and is killed once its batch reaches `signalAt`
// records, `delayMs` later.
void killImporting(const fs::path& path, std::size_t signalAt, int delayMs, Storing storing) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::close(fds[0]);
    importForever(path, fds[1], signalAt, storing);
  }
  ::close(fds[1]);
  char c = 0;
  const bool reached = ::read(fds[0], &c, 1) == 1;
  if (reached && delayMs) std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
  ::kill(pid, SIGKILL);
  int wstatus = 0;
  ASSERT_EQ(::waitpid(pid, &wstatus, 0), pid);
  ::close(fds[0]);
  ASSERT_TRUE(reached) << "the child never reached the batch";
  EXPECT_TRUE(WIFSIGNALED(wstatus));
}

TEST(StorageCrash, KilledImportLeavesAWholeLibraryWithAllOrNoneOfTheBatch) {
  static_assert(2100 + 450 + 450 == kBatch);
  for (const Storing storing :
       {Storing::kThroughTheLog, Storing::kStraight, Storing::kStraightInParts}) {
    const bool straight = storing != Storing::kThroughTheLog;
    SCOPED_TRACE(storing == Storing::kThroughTheLog ? "written through the log"
                 : storing == Storing::kStraight    ? "written straight into the file"
                                                    : "written straight, in parts of one run");
    pf::test::TempDir dir("storage-crash");
    const fs::path path = dir.path() / "Crash.ozk";
    ASSERT_NO_FATAL_FAILURE(makeLibraryOfTen(path));
    // Kill early in a batch, late in it, and around its commit.
    const struct {
      std::size_t signalAt;
      int delayMs;
    } rounds[] = {{100, 0}, {kBatch / 2, 0}, {kBatch, 0}, {kBatch, 2}, {kBatch, 20}};
    std::int64_t previous = 10;
    int journalsLeft = 0;
    for (const auto& round : rounds) {
      ASSERT_NO_FATAL_FAILURE(killImporting(path, round.signalAt, round.delayMs, storing));
      // The killed change had written into the file itself, beside its journal.
      if (fs::exists(fs::path(path.string() + "-journal"))) ++journalsLeft;

      std::unique_ptr<Library> lib;
      Status status = Library::open(path, {}, lib);
      ASSERT_TRUE(status.isOk()) << status.message();
      std::string integrity;
      ASSERT_TRUE(lib->integrityCheck(integrity).isOk());
      EXPECT_EQ(integrity, "ok");
      std::int64_t count = 0;
      ASSERT_TRUE(lib->records().count(RecordScope::Library, count).isOk());
      EXPECT_GE(count, previous);
      EXPECT_EQ((count - 10) % kBatch, 0) << "a batch was cut: " << count;
      if (count > 10) {
        // The last record that made it is whole.
        std::vector<RecNo> all;
        ASSERT_TRUE(lib->records().list(RecordScope::Library, all).isOk());
        RecordData last;
        ASSERT_TRUE(lib->records().read(all.back(), last).isOk());
        ASSERT_NE(last.field(Fields::kAbstract), nullptr);
        EXPECT_EQ(last.field(Fields::kAbstract)->text().size(), 800u);
      }
      // What the import left for the word index is indexed, and the index then
      // matches the records exactly.
      while (lib->idleTurn(5000)) {
      }
      std::int64_t pending = -1;
      ASSERT_TRUE(lib->wordIndex().pendingCount(pending).isOk());
      EXPECT_EQ(pending, 0);
      ASSERT_TRUE(lib->db()
                      .exec("INSERT INTO record_fts(record_fts, rank) VALUES('integrity-check', 1)")
                      .isOk());
      // The library is back on its log, and the killed change's journal is gone.
      SqliteStatement journal;
      ASSERT_TRUE(lib->db().prepare("PRAGMA journal_mode", journal).isOk());
      ASSERT_TRUE(journal.next(status, "read the journal mode"));
      EXPECT_EQ(journal.columnText(0), "wal");
      journal.reset();
      lib.reset();
      EXPECT_FALSE(fs::exists(fs::path(path.string() + "-journal")));
      previous = count;
    }
    if (straight) {
      EXPECT_GT(journalsLeft, 0) << "no kill came while the file was being written";
    }
  }
}

// A kill can land after the header of a change written straight into the file counts its
// new pages and before the file has them all: the file is then shorter than its header
// says, beside the journal that takes the change back. Such a library opens as it was.
TEST(StorageCrash, ALibraryShorterThanItsHeaderBesideItsJournalOpensAsItWas) {
  pf::test::TempDir dir("storage-crash-short");
  const fs::path path = dir.path() / "Short.ozk";
  ASSERT_NO_FATAL_FAILURE(makeLibraryOfTen(path));
  const fs::path journal = path.string() + "-journal";
  for (int attempt = 0; attempt < 20 && !fs::exists(journal); ++attempt) {
    ASSERT_NO_FATAL_FAILURE(killImporting(path, kBatch / 2, 0, Storing::kStraight));
  }
  ASSERT_TRUE(fs::exists(journal)) << "no kill came while the file was being written";
  // The header already counts pages past the file's end, as it does when the kill came
  // before the last of them was written; the journal holds the header as it was.
  {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    unsigned char size[2];
    file.seekg(16);
    file.read(reinterpret_cast<char*>(size), 2);
    const std::uintmax_t pageSize = (std::uintmax_t{size[0]} << 8) | size[1];
    ASSERT_GT(pageSize, 0u);
    const auto pages = static_cast<std::uint32_t>(fs::file_size(path) / pageSize + 8);
    const unsigned char count[4] = {
        static_cast<unsigned char>(pages >> 24), static_cast<unsigned char>(pages >> 16),
        static_cast<unsigned char>(pages >> 8), static_cast<unsigned char>(pages)};
    file.seekp(28);
    file.write(reinterpret_cast<const char*>(count), 4);
    ASSERT_TRUE(file.good());
  }
  std::unique_ptr<Library> lib;
  const Status status = Library::open(path, {}, lib);
  ASSERT_TRUE(status.isOk()) << status.message();
  std::string integrity;
  ASSERT_TRUE(lib->integrityCheck(integrity).isOk());
  EXPECT_EQ(integrity, "ok");
  std::int64_t count = 0;
  ASSERT_TRUE(lib->records().count(RecordScope::Library, count).isOk());
  EXPECT_EQ(count, 10);
}

// The child writes for ever: new records, edits of earlier ones, and now and
// then a copy of the whole library that it deletes again. After each write has
// committed it tells the parent the record's number (negative for an edit).
[[noreturn]] void writeForever(const fs::path& path, int reportFd, int seed) {
  std::unique_ptr<Library> lib;
  if (!Library::open(path, {}, lib).isOk()) _exit(2);
  std::mt19937 random(static_cast<unsigned>(seed));
  std::vector<RecNo> made;
  for (int i = 0;; ++i) {
    std::int64_t told = 0;
    const int what = static_cast<int>(random() % 10);
    if (what < 6 || made.empty()) {
      RecordData r = sampleRecord(L"Write " + std::to_wstring(seed) + L"-" + std::to_wstring(i));
      r.setField(Fields::kAbstract, StyledText(std::wstring(200 + random() % 4000, L'w')));
      if (!lib->records().create(r).isOk()) _exit(3);
      made.push_back(r.recno);
      told = r.recno;
    } else if (what < 9) {
      const RecNo recno = made[random() % made.size()];
      RecordData base;
      if (!lib->records().read(recno, base).isOk()) _exit(4);
      RecordData edit = base;
      edit.setField(Fields::kNotes, StyledText(L"Edited " + std::to_wstring(recno)));
      if (!lib->records().update(edit, base).isOk()) _exit(5);
      told = -recno;
    } else {
      const fs::path copy = path.parent_path() / "Copy.ozk";
      if (!lib->checkpoint(true).isOk()) _exit(6);
      if (LibraryFiles::copyLibrary(path, copy).isOk()) (void)LibraryFiles::deleteLibrary(copy);
      continue;
    }
    if (::write(reportFd, &told, sizeof told) != static_cast<ssize_t>(sizeof told)) _exit(7);
  }
}

// Writes killed at random points, a few dozen times here (REFLOOM_KILL_TRIALS
// sets how many, for a longer run outside the tests): every write that was
// committed is there, the file is whole, and nothing of the interrupted work is
// left once the library has been opened again.
TEST(StorageCrash, WritesKilledAtRandomPointsLoseNothingCommittedAndLeaveNothingBehind) {
  int trials = 30;
  if (const char* env = std::getenv("REFLOOM_KILL_TRIALS")) trials = std::max(1, std::atoi(env));
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  pf::test::TempDir dir("storage-kill");
  const fs::path path = dir.path() / "Trial.ozk";
  {
    std::unique_ptr<Library> lib;
    ASSERT_TRUE(Library::create(path, {}, lib).isOk());
  }
  std::set<RecNo> committed, edited;
  for (int trial = 0; trial < trials; ++trial) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(fds[0]);
      writeForever(path, fds[1], trial);
    }
    ::close(fds[1]);
    std::int64_t told = 0;
    ASSERT_EQ(::read(fds[0], &told, sizeof told), static_cast<ssize_t>(sizeof told))
        << "the child never wrote";
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 40000));
    ::kill(pid, SIGKILL);
    int wstatus = 0;
    ASSERT_EQ(::waitpid(pid, &wstatus, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(wstatus)) << "the child stopped by itself: " << WEXITSTATUS(wstatus);
    do {
      (told > 0 ? committed : edited).insert(told > 0 ? told : -told);
    } while (::read(fds[0], &told, sizeof told) == static_cast<ssize_t>(sizeof told));
    ::close(fds[0]);

    {
      std::unique_ptr<Library> lib;
      const Status status = Library::open(path, {}, lib);
      ASSERT_TRUE(status.isOk()) << status.message();
      std::string integrity;
      ASSERT_TRUE(lib->integrityCheck(integrity).isOk());
      ASSERT_EQ(integrity, "ok") << "after trial " << trial;
      for (RecNo recno : committed) {
        RecordData r;
        ASSERT_TRUE(lib->records().read(recno, r).isOk()) << "lost record " << recno;
        ASSERT_NE(r.field(Fields::kTitle), nullptr);
        EXPECT_EQ(r.field(Fields::kTitle)->text().rfind(L"Write ", 0), 0u);
      }
      for (RecNo recno : edited) {
        StyledText notes;
        ASSERT_TRUE(lib->records().readField(recno, Fields::kNotes, notes).isOk());
        EXPECT_EQ(notes.text(), L"Edited " + std::to_wstring(recno)) << "lost edit " << recno;
      }
    }
    // Closed again: the library, its folder and a finished copy at most.
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(name == "Trial.ozk" || name == "Trial.Data" || name == "Copy.ozk" ||
                  name == "Copy.Data")
          << "left after trial " << trial << ": " << name;
    }
  }
  EXPECT_GT(committed.size(), 0u);
}

}  // namespace
}  // namespace OZ::Store::test
