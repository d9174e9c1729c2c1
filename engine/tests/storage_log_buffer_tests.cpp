#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "engine/src/storage/LogBufferVfs.h"
#include "pf/test/TempDir.h"

namespace fs = std::filesystem;

namespace OZ::Store::test {
namespace {

// A connection through the buffering layer (or SQLite's own with `vfs` null).
struct Db {
  explicit Db(const fs::path& path, const char* vfs = logBufferVfs()) {
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, vfs) !=
        SQLITE_OK)
      ADD_FAILURE() << "cannot open " << path;
    sqlite3_busy_timeout(db, 2000);
  }
  ~Db() { sqlite3_close(db); }
  int exec(const std::string& sql) const {
    return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
  }
  std::int64_t value(const std::string& sql) const {
    sqlite3_stmt* st = nullptr;
    std::int64_t out = -1;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
      out = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    return out;
  }
  // Every value of a query's rows, as text.
  std::string rows(const std::string& sql) const {
    sqlite3_stmt* st = nullptr;
    std::string out;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return "no statement";
    while (sqlite3_step(st) == SQLITE_ROW)
      for (int c = 0; c < sqlite3_column_count(st); ++c) {
        const unsigned char* text = sqlite3_column_text(st, c);
        out += (text ? reinterpret_cast<const char*>(text) : "null") + std::string(c ? "\n" : "|");
      }
    sqlite3_finalize(st);
    return out;
  }
  std::string check() const {
    sqlite3_stmt* st = nullptr;
    std::string out;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
      out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    return out;
  }
  sqlite3* db = nullptr;
};

// Rows in one transaction, large enough that a small cache writes pages to the
// log before the commit and then changes some of them again.
std::string insertRows(int rows, int salt) {
  return "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<" +
         std::to_string(rows) + ") INSERT INTO t(k, v) SELECT i*7919+" + std::to_string(salt) +
         ", printf('%0300d', i) FROM n";
}

// What a crash right now would leave: the file and its log, copied while the
// connection that wrote them stays open.
fs::path crashImage(const fs::path& path, const fs::path& to) {
  fs::create_directories(to);
  const fs::path image = to / path.filename();
  fs::copy_file(path, image, fs::copy_options::overwrite_existing);
  fs::copy_file(path.string() + "-wal", image.string() + "-wal",
                fs::copy_options::overwrite_existing);
  return image;
}

// How a change made in a child process ends when the child's files may not grow past
// `limit`, as on a full disk: 0 when the change failed, 4 when it was said to be made
// (the change would be lost). change(db) makes it on a connection through the layer.
template <class Change>
int exitOfAChangeBeyondTheRoom(const fs::path& path, rlim_t limit, const Change& change) {
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit room{limit, limit};
    if (::setrlimit(RLIMIT_FSIZE, &room) != 0) _exit(2);
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, logBufferVfs()) != SQLITE_OK)
      _exit(3);
    _exit(change(db) == SQLITE_OK ? 4 : 0);
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST(LogBuffer, EveryCommitIsInTheLogForOthersAndForACrashImage) {
  ASSERT_NE(logBufferVfs(), nullptr);
  pf::test::TempDir dir("log-buffer");
  const fs::path path = dir.path() / "lib.db";
  Db ours(path);
  // No checkpoints: every committed change must be read from the log itself.
  ASSERT_EQ(ours.exec("PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;"
                      " PRAGMA cache_size=30;"
                      " CREATE TABLE t(id INTEGER PRIMARY KEY, k INTEGER, v TEXT);"
                      " CREATE INDEX t_k ON t(k)"),
            SQLITE_OK);
  std::int64_t committed = 0;
  // Changes of several sizes, one of them rolled back after it spilled, with
  // another connection writing between them.
  const struct {
    int rows;
    bool commit;
  } changes[] = {{3, true}, {4000, true}, {6000, false}, {2500, true}, {1, true}, {8000, true}};
  int salt = 0;
  for (const auto& change : changes) {
    ASSERT_EQ(ours.exec("BEGIN"), SQLITE_OK);
    ASSERT_EQ(ours.exec(insertRows(change.rows, ++salt)), SQLITE_OK);
    ASSERT_EQ(ours.exec(change.commit ? "COMMIT" : "ROLLBACK"), SQLITE_OK);
    if (change.commit) committed += change.rows;
    {
      Db other(path, nullptr);
      EXPECT_EQ(other.value("SELECT count(*) FROM t"), committed);
      ASSERT_EQ(other.exec("INSERT INTO t(k, v) VALUES(-1, 'other')"), SQLITE_OK);
      ++committed;
    }
    EXPECT_EQ(ours.value("SELECT count(*) FROM t"), committed);

    // The crash image is read back both through SQLite's own layer and through
    // ours, which reads the log ahead while it finds the changes in it.
    for (const char* vfs : {static_cast<const char*>(nullptr), logBufferVfs()}) {
      const fs::path image =
          crashImage(path, dir.path() / ("image" + std::to_string(salt) + (vfs ? "b" : "a")));
      Db copy(image, vfs);
      EXPECT_EQ(copy.value("SELECT count(*) FROM t"), committed) << "after change " << salt;
      EXPECT_EQ(copy.check(), "ok");
    }
  }
  // The log holds the frames of the change rolled back: a complete checkpoint
  // still leaves exactly what was committed.
  ASSERT_EQ(ours.exec("PRAGMA wal_checkpoint(TRUNCATE)"), SQLITE_OK);
  EXPECT_EQ(ours.value("SELECT count(*) FROM t"), committed);
  EXPECT_EQ(ours.value("SELECT count(*) FROM t WHERE k=-1"), 6);
  EXPECT_EQ(ours.check(), "ok");
}

TEST(LogBuffer, AWriteThatFailsFailsTheChangeAndKeepsWhatWasCommitted) {
  pf::test::TempDir dir("log-buffer-full");
  const fs::path path = dir.path() / "lib.db";
  {
    Db ours(path);
    ASSERT_EQ(ours.exec("PRAGMA journal_mode=WAL;"
                        " CREATE TABLE t(id INTEGER PRIMARY KEY, k INTEGER, v TEXT);"),
              SQLITE_OK);
    ASSERT_EQ(ours.exec(insertRows(200, 1)), SQLITE_OK);
  }
  // A child whose files may not grow past a limit, as on a full disk: a change
  // small enough to be held back whole until its commit, and one that is
  // written out while it is made.
  const struct {
    int rows;
    rlim_t limit;
  } cases[] = {{1000, 64 << 10}, {20000, 2 << 20}};
  for (const auto& c : cases) {
    const int exit = exitOfAChangeBeyondTheRoom(path, c.limit, [&](sqlite3* db) {
      // As a library is opened: the log is synced only when it is copied.
      sqlite3_exec(db, "PRAGMA synchronous=NORMAL; PRAGMA wal_autocheckpoint=0", nullptr, nullptr,
                   nullptr);
      int rc = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
      if (rc == SQLITE_OK)
        rc = sqlite3_exec(db, insertRows(c.rows, 2).c_str(), nullptr, nullptr, nullptr);
      if (rc == SQLITE_OK) rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
      return rc;
    });
    EXPECT_EQ(exit, 0) << c.rows << " rows";
    Db again(path);
    EXPECT_EQ(again.value("SELECT count(*) FROM t"), 200);
    EXPECT_EQ(again.check(), "ok");
  }
  // The library takes changes again.
  Db again(path);
  EXPECT_EQ(again.exec(insertRows(3000, 3)), SQLITE_OK);
  EXPECT_EQ(again.value("SELECT count(*) FROM t"), 3200);
}

// A change made in the file itself, without a log, its pages written on the layer's
// own thread: read back before the commit (the cache holds a few pages only), rolled
// back after it wrote over committed pages, committed, and read by another connection
// between changes. Each step reads as the same steps through SQLite's own layer.
TEST(WrittenBehind, AChangeInTheFileReadsAsSQLitesOwnBeforeAndAfterItsEnd) {
  ASSERT_NE(logBufferVfs(), nullptr);
  pf::test::TempDir dir("written-behind");
  Db ours(dir.path() / "ours.db");
  Db theirs(dir.path() / "theirs.db", nullptr);
  const std::string setUp =
      "PRAGMA journal_mode=DELETE; PRAGMA cache_size=30;"
      " CREATE TABLE t(id INTEGER PRIMARY KEY, k INTEGER, v TEXT); CREATE INDEX t_k ON t(k);" +
      insertRows(3000, 1);
  ASSERT_EQ(ours.exec(setUp), SQLITE_OK);
  ASSERT_EQ(theirs.exec(setUp), SQLITE_OK);
  const std::string look = "SELECT count(*), sum(k), sum(length(v)), max(v) FROM t";
  const struct {
    std::string change;
    bool commit;
  } changes[] = {
      {insertRows(6000, 2), true},
      {"UPDATE t SET v = printf('%0500d', k), k = k + 1", false},
      {"DELETE FROM t WHERE k % 3 = 0; " + insertRows(4000, 3), true},
      {"UPDATE t SET v = v || 'x' WHERE k % 2 = 0", true},
  };
  int step = 0;
  for (const auto& c : changes) {
    ++step;
    std::optional<WrittenBehind> behind(ours.db);
    for (const Db* db : {&ours, &theirs}) {
      ASSERT_EQ(db->exec("BEGIN; " + c.change), SQLITE_OK) << "change " << step;
    }
    // Pages written out, some still to be written, read back inside the change.
    EXPECT_EQ(ours.rows(look + " WHERE k > 100"), theirs.rows(look + " WHERE k > 100"))
        << "inside change " << step;
    for (const Db* db : {&ours, &theirs})
      ASSERT_EQ(db->exec(c.commit ? "COMMIT" : "ROLLBACK"), SQLITE_OK) << "change " << step;
    EXPECT_EQ(behind->end(), SQLITE_OK);
    behind.reset();
    EXPECT_EQ(ours.rows(look), theirs.rows(look)) << "after change " << step;
    Db other(dir.path() / "ours.db", nullptr);
    EXPECT_EQ(other.rows(look), theirs.rows(look)) << "another connection, change " << step;
    EXPECT_EQ(other.check(), "ok");
  }
  EXPECT_FALSE(fs::exists(dir.path() / "ours.db-journal"));
}

// A write the layer's thread makes that fails, as on a full disk, fails the change,
// whether it was written while the change was made or at its commit; the file keeps what
// was committed before and takes changes again.
TEST(WrittenBehind, AWriteThatFailsFailsTheChangeAndKeepsWhatWasCommitted) {
  pf::test::TempDir dir("written-behind-full");
  const fs::path path = dir.path() / "lib.db";
  {
    Db ours(path);
    ASSERT_EQ(ours.exec("PRAGMA journal_mode=DELETE;"
                        " CREATE TABLE t(id INTEGER PRIMARY KEY, k INTEGER, v TEXT);" +
                        insertRows(200, 1)),
              SQLITE_OK);
  }
  const struct {
    int cachePages;
    rlim_t limit;
  } cases[] = {{30, 1 << 20}, {4000, 1 << 20}};
  for (const auto& c : cases) {
    const int exit = exitOfAChangeBeyondTheRoom(path, c.limit, [&](sqlite3* db) {
      const std::string pragmas =
          "PRAGMA journal_mode=DELETE; PRAGMA synchronous=NORMAL;"
          " PRAGMA cache_size=" +
          std::to_string(c.cachePages);
      sqlite3_exec(db, pragmas.c_str(), nullptr, nullptr, nullptr);
      WrittenBehind behind(db);
      int rc = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
      if (rc == SQLITE_OK)
        rc = sqlite3_exec(db, insertRows(20000, 2).c_str(), nullptr, nullptr, nullptr);
      if (rc == SQLITE_OK) rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
      if (rc != SQLITE_OK) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
      return rc;
    });
    EXPECT_EQ(exit, 0) << c.cachePages << " pages of cache";
    Db again(path, nullptr);
    EXPECT_EQ(again.value("SELECT count(*) FROM t"), 200);
    EXPECT_EQ(again.check(), "ok");
  }
  Db again(path);
  EXPECT_EQ(again.exec(insertRows(3000, 3)), SQLITE_OK);
  EXPECT_EQ(again.value("SELECT count(*) FROM t"), 3200);
}

}  // namespace
}  // namespace OZ::Store::test
