#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <fstream>
#include <random>

#include <chrono>
#include <thread>

#include "engine/src/storage/LibraryFiles.h"
#include "engine/src/storage/Schema.h"
#include "engine/tests/storage_fixture.h"
#include "pf/Interruption.h"

namespace fs = std::filesystem;

namespace OZ::Store::test {
namespace {

std::string sqliteOneValue(const fs::path& path, const std::string& sql) {
  sqlite3* db = nullptr;
  std::string out;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0))
      out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return out;
}

std::string fileBytes(const fs::path& p) {
  return pf::test::readFile(p);
}

TEST_F(LibraryTest, CreateMakesTheFileAndItsDataFolderAndReopens) {
  EXPECT_TRUE(fs::is_regular_file(libraryPath()));
  EXPECT_TRUE(fs::is_directory(dir.path() / "Test Library.Data"));
  EXPECT_EQ(lib->dataFolder(), dir.path() / "Test Library.Data");
  EXPECT_EQ(lib->name(), "Test Library");
  EXPECT_EQ(lib->uuid().size(), 36u);
  EXPECT_FALSE(lib->isReadOnly());
  const std::string uuid = lib->uuid();
  reopen();
  EXPECT_EQ(lib->uuid(), uuid);
  std::string value;
  ASSERT_TRUE(lib->getProperty(1001, value).isOk());
  EXPECT_EQ(value, uuid);
  ASSERT_TRUE(lib->getProperty(-1001, value).isOk());
  EXPECT_EQ(value, uuid);
  lib.reset();
  // Nothing but the library and its folder is left behind.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir.path()))
    names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Test Library.Data", "Test Library.ozk"}));
  EXPECT_EQ(sqliteOneValue(libraryPath(), "PRAGMA journal_mode"), "wal");
  EXPECT_EQ(sqliteOneValue(libraryPath(), "PRAGMA application_id"),
            std::to_string(Schema::kApplicationId));
  EXPECT_EQ(sqliteOneValue(libraryPath(), "SELECT value FROM meta WHERE key='schema_version'"),
            std::to_string(Schema::kCurrentVersion));
}

TEST_F(LibraryTest, CreateNeverReplacesAnExistingFile) {
  const std::string before = fileBytes(libraryPath());
  lib.reset();
  std::unique_ptr<Library> other;
  Status status = Library::create(libraryPath(), options, other);
  EXPECT_EQ(status.code(), HVServices::kErrGeneric);
  EXPECT_NE(status.message().find("already exists"), std::string::npos);
  EXPECT_FALSE(other);
  EXPECT_EQ(fileBytes(libraryPath()), before);
}

TEST_F(LibraryTest, TemporaryLibraryGoesAwayWithItsFolderAtClose) {
  LibraryOptions temp = options;
  temp.temporary = true;
  std::unique_ptr<Library> scratch;
  const fs::path path = dir.path() / "Search Results.ozk";
  ASSERT_TRUE(Library::create(path, temp, scratch).isOk());
  RecordData r = sampleRecord(L"Found online");
  ASSERT_TRUE(scratch->records().create(r).isOk());
  EXPECT_TRUE(fs::exists(path));
  scratch.reset();
  EXPECT_FALSE(fs::exists(path));
  EXPECT_FALSE(fs::exists(dir.path() / "Search Results.Data"));
}

TEST_F(LibraryTest, PropertiesAreKeptByIdAcrossSessions) {
  std::string value;
  EXPECT_EQ(lib->getProperty(51, value).code(), HVServices::kErrNoProperty);
  ASSERT_TRUE(lib->setProperty(51, "M\xC3\xBCller's papers").isOk());
  ASSERT_TRUE(lib->setProperty(50, "team-guid").isOk());
  ASSERT_TRUE(lib->setProperty(51, "Renamed").isOk());
  reopen();
  ASSERT_TRUE(lib->getProperty(51, value).isOk());
  EXPECT_EQ(value, "Renamed");
  ASSERT_TRUE(lib->removeProperty(50).isOk());
  EXPECT_EQ(lib->getProperty(50, value).code(), HVServices::kErrNoProperty);
  EXPECT_EQ(lib->setProperty(1001, "forged").code(), HVServices::kErrDatabaseReadOnly);
}

// Commits that make the log long, with no idle turn between them: the log is
// copied into the file on the side while changes go on, and a complete
// checkpoint or closing the library waits for that copy.
TEST_F(LibraryTest, ALogLongAfterSeveralCommitsIsCopiedWhileChangesGoOn) {
  const auto walSize = [&] {
    std::error_code ec;
    fs::path wal = libraryPath();
    wal += "-wal";
    return fs::exists(wal, ec) ? fs::file_size(wal, ec) : 0;
  };
  const std::size_t longValue = 17u << 20;  // more pages than a log holds before a copy
  for (const char c : {'a', 'b', 'c'})
    ASSERT_TRUE(lib->setProperty(60, std::string(longValue, c)).isOk());
  ASSERT_TRUE(lib->setProperty(61, "short").isOk());
  ASSERT_TRUE(lib->checkpoint(true).isOk());
  EXPECT_EQ(walSize(), 0u);
  ASSERT_TRUE(lib->setProperty(60, std::string(longValue, 'd')).isOk());
  ASSERT_TRUE(lib->setProperty(60, std::string(longValue, 'e')).isOk());
  reopen();  // closing while a copy may still run
  std::string value;
  ASSERT_TRUE(lib->getProperty(60, value).isOk());
  EXPECT_EQ(value, std::string(longValue, 'e'));
  ASSERT_TRUE(lib->getProperty(61, value).isOk());
  EXPECT_EQ(value, "short");
  EXPECT_EQ(sqliteOneValue(libraryPath(), "PRAGMA quick_check"), "ok");
}

// Each idle worker's step would add to the turn, so a turn gives one worker with work a step,
// the workers taking turns; one with nothing to do lets the next have the turn, and one whose
// last step took its time ends the turn all the same.
TEST_F(LibraryTest, IdleWorkersTakeTurnsAStepATurn) {
  struct Worker : IdleWorker {
    int steps = 0;
    bool busy = false;  // answers that work is left
    int slow = 0;       // steps that take their time
    bool idleStep(Library&) override {
      ++steps;
      if (slow > 0) {
        --slow;
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
      }
      return busy;
    }
  };
  while (lib->idleTurn()) {
  }
  Worker idle, busy, other, slowLast;
  busy.busy = other.busy = true;
  slowLast.slow = 1;
  for (Worker* w : {&idle, &busy, &other})
    lib->addIdleWorker(w);
  for (int turn = 0; turn < 10; ++turn)
    EXPECT_TRUE(lib->idleTurn());
  EXPECT_EQ(busy.steps, 5);
  EXPECT_EQ(other.steps, 5);
  EXPECT_GE(idle.steps, 5) << "asked, and it let the next have the turn";
  lib->removeIdleWorker(&busy);
  lib->removeIdleWorker(&other);
  lib->addIdleWorker(&slowLast);
  // Its one step, its last, takes the whole turn; the turn after it finds nothing to do.
  EXPECT_TRUE(lib->idleTurn());
  EXPECT_EQ(slowLast.steps, 1);
  EXPECT_FALSE(lib->idleTurn());
  EXPECT_EQ(slowLast.steps, 2);
  lib->removeIdleWorker(&idle);
  lib->removeIdleWorker(&slowLast);
}

// A pass of idle work reads the file unmapped, so that what it reads does not stay in the
// process's memory; between passes, and in a pass's first turn, the file stays mapped, as
// switching at every turn would drop the mapping under every read between turns.
TEST_F(LibraryTest, IdleWorkReadsUnmappedFromItsSecondTurnUntilAllIsDone) {
  struct Worker : IdleWorker {
    int left = 0;
    std::vector<std::string> mapped;  // the mapped size each step saw
    bool idleStep(Library& library) override {
      mapped.push_back(sqliteValue(library, "PRAGMA mmap_size"));
      if (left == 0) return false;
      return --left > 0;
    }
    static std::string sqliteValue(Library& library, const char* sql) {
      Status status;
      SqliteStatement* st = library.statement(sql, status);
      if (!st) return "?";
      SqliteStatement::Scope scope(*st);
      return st->next(status, "read") ? std::to_string(st->columnInt(0)) : "?";
    }
  };
  while (lib->idleTurn()) {
  }
  Worker worker;
  lib->addIdleWorker(&worker);
  const std::string mapped = Worker::sqliteValue(*lib, "PRAGMA mmap_size");
  ASSERT_NE(mapped, "0");
  // Nothing to do: turn after turn, the file stays mapped.
  for (int turn = 0; turn < 3; ++turn)
    (void)lib->idleTurn();
  worker.left = 3;
  while (lib->idleTurn()) {
  }
  EXPECT_EQ(worker.mapped, (std::vector<std::string>{mapped, mapped, mapped, mapped, "0", "0"}));
  EXPECT_EQ(Worker::sqliteValue(*lib, "PRAGMA mmap_size"), mapped);
  lib->removeIdleWorker(&worker);
}

// One commit that makes the log long (a large import): the idle turn after it copies the
// log on the side and returns, changes go on meanwhile, and nothing is lost or left over.
TEST_F(LibraryTest, ALongLogOfOneCommitIsCopiedOnTheSideOfTheIdleTurn) {
  const std::size_t longValue = 17u << 20;  // more pages than a log holds before a copy
  ASSERT_TRUE(lib->setProperty(60, std::string(longValue, 'a')).isOk());
  (void)lib->idleTurn();
  ASSERT_TRUE(lib->setProperty(61, "while copying").isOk());
  for (int i = 0; i < 3; ++i)
    (void)lib->idleTurn();
  ASSERT_TRUE(lib->checkpoint(true).isOk());
  std::error_code ec;
  fs::path wal = libraryPath();
  wal += "-wal";
  EXPECT_EQ(fs::exists(wal, ec) ? fs::file_size(wal, ec) : 0, 0u);
  reopen();
  std::string value;
  ASSERT_TRUE(lib->getProperty(60, value).isOk());
  EXPECT_EQ(value, std::string(longValue, 'a'));
  ASSERT_TRUE(lib->getProperty(61, value).isOk());
  EXPECT_EQ(value, "while copying");
  EXPECT_EQ(sqliteOneValue(libraryPath(), "PRAGMA quick_check"), "ok");
}

// SQLite begins a copied log again at the next change and waits there for the
// disk to keep the log's new header: the idle turn that copies the log begins it
// again itself, so a change after it adds to the log (whose header, with its
// salt, stays as it was), and the turn after that change does it once more. A long log
// (a few megabytes) is copied on the side first and begun again by a later turn.
TEST_F(LibraryTest, TheIdleTurnBeginsTheCopiedLogAgainSoTheNextChangeAddsToIt) {
  const auto walSalt = [&] {
    auto wal = libraryPath();
    wal += "-wal";
    std::ifstream in(wal, std::ios::binary);
    std::string header(32, '\0');
    in.read(header.data(), 32);
    return in ? header.substr(16, 8) : std::string();
  };
  add(sampleRecord(L"First"));
  while (lib->idleTurn()) {
  }
  const std::string begun = walSalt();
  ASSERT_EQ(begun.size(), 8u);
  const RecNo second = add(sampleRecord(L"Second"));
  EXPECT_EQ(walSalt(), begun) << "the change began the log again itself";
  while (lib->idleTurn()) {
  }
  EXPECT_NE(walSalt(), begun);
  const std::string longValue(3u << 20, 'b');
  ASSERT_TRUE(lib->setProperty(60, longValue).isOk());
  const std::string again = walSalt();
  while (lib->idleTurn()) {
  }
  EXPECT_NE(walSalt(), again) << "a long log was not begun again";
  const RecNo third = add(sampleRecord(L"Third"));
  EXPECT_NE(walSalt(), again);
  reopen();
  RecordData r;
  ASSERT_TRUE(lib->records().read(second, r).isOk());
  EXPECT_EQ(r.field(Fields::kTitle)->text(), L"Second");
  ASSERT_TRUE(lib->records().read(third, r).isOk());
  EXPECT_EQ(r.field(Fields::kTitle)->text(), L"Third");
  std::string value;
  ASSERT_TRUE(lib->getProperty(60, value).isOk());
  EXPECT_EQ(value, longValue);
  EXPECT_EQ(sqliteOneValue(libraryPath(), "PRAGMA quick_check"), "ok");
}

// A large change written straight into the file: it bypasses the log, a failed one
// leaves the library as it was, the library is on its log again after either, and with
// another connection open the change goes through the log as any.
TEST_F(LibraryTest, AChangeWrittenStraightIntoTheFileBypassesTheLogAndAFailedOneLeavesNothing) {
  const auto walSize = [&] {
    std::error_code ec;
    fs::path wal = libraryPath();
    wal += "-wal";
    return fs::exists(wal, ec) ? fs::file_size(wal, ec) : 0;
  };
  const std::size_t longValue = 17u << 20;  // more pages than the cache holds
  const RecNo before = add(sampleRecord(L"Before"));
  const Status failed = lib->writeStraight([&] {
    Status status = lib->setProperty(60, std::string(longValue, 'a'));
    if (status) add(sampleRecord(L"Lost"));
    return status ? Status::error(HVServices::kErrGeneric, "failed after writing") : status;
  });
  EXPECT_EQ(failed.code(), HVServices::kErrGeneric);
  std::string value;
  EXPECT_EQ(lib->getProperty(60, value).code(), HVServices::kErrNoProperty);
  std::int64_t count = 0;
  ASSERT_TRUE(lib->records().count(RecordScope::Library, count).isOk());
  EXPECT_EQ(count, 1);
  EXPECT_FALSE(fs::exists(fs::path(libraryPath().string() + "-journal")));

  ASSERT_TRUE(
      lib->writeStraight([&] { return lib->setProperty(60, std::string(longValue, 'b')); }).isOk());
  EXPECT_LT(walSize(), longValue / 4) << "the change went through the log";
  EXPECT_EQ(sqliteOneValue(libraryPath(), "PRAGMA journal_mode"), "wal");
  const RecNo after = add(sampleRecord(L"After"));
  {
    // Another connection reading the library: the change waits for none of it.
    SqliteConnection other;
    ASSERT_TRUE(other.open(libraryPath(), true, false).isOk());
    ASSERT_TRUE(other.exec("SELECT count(*) FROM record").isOk());
    ASSERT_TRUE(
        lib->writeStraight([&] { return lib->setProperty(61, std::string(longValue, 'c')); })
            .isOk());
  }
  reopen();
  ASSERT_TRUE(lib->getProperty(60, value).isOk());
  EXPECT_EQ(value, std::string(longValue, 'b'));
  ASSERT_TRUE(lib->getProperty(61, value).isOk());
  EXPECT_EQ(value.size(), longValue);
  RecordData r;
  ASSERT_TRUE(lib->records().read(before, r).isOk());
  ASSERT_TRUE(lib->records().read(after, r).isOk());
  EXPECT_EQ(sqliteOneValue(libraryPath(), "PRAGMA journal_mode"), "wal");
  EXPECT_EQ(sqliteOneValue(libraryPath(), "PRAGMA quick_check"), "ok");
}

TEST_F(LibraryTest, OlderLibraryIsUpgradedAndKeepsItsRecords) {
  lib.reset();
  const fs::path old = dir.path() / "Old.ozk";
  ASSERT_TRUE(Library::createAtVersion(old, 1).isOk());
  {
    std::unique_ptr<Library> check;
    // Opening upgrades in place; then records and the new tables are there.
    RecordData r = sampleRecord(L"Survivor");
    ASSERT_TRUE(Library::open(old, options, check).isOk());
    ASSERT_TRUE(check->records().create(r).isOk());
  }
  EXPECT_EQ(sqliteOneValue(old, "SELECT value FROM meta WHERE key='schema_version'"),
            std::to_string(Schema::kCurrentVersion));
  EXPECT_EQ(sqliteOneValue(old, "SELECT count(*) FROM term_list"), "3");
  EXPECT_EQ(sqliteOneValue(old, "SELECT f3 FROM record"), "Survivor");

  // A version 1 file with records, upgraded: the records come through.
  const fs::path old2 = dir.path() / "Old2.ozk";
  ASSERT_TRUE(Library::createAtVersion(old2, 1).isOk());
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(old2.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "INSERT INTO record(ref_type, f3) VALUES(17, 'Written by v1')",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
  std::unique_ptr<Library> upgraded;
  ASSERT_TRUE(Library::open(old2, options, upgraded).isOk());
  RecordData back;
  ASSERT_TRUE(upgraded->records().read(1, back).isOk());
  EXPECT_EQ(back.field(Fields::kTitle)->text(), L"Written by v1");
  std::string integrity;
  ASSERT_TRUE(upgraded->integrityCheck(integrity).isOk());
  EXPECT_EQ(integrity, "ok");
}

// Earlier builds made the table of attached files' text on first use, which the
// schema check then refused at the next opening: such a library opens, moves
// up a version and keeps the text it had read.
TEST_F(LibraryTest, ALibraryWithTheFileTextTableOfAnEarlierBuildOpensAndKeepsIt) {
  const fs::path old = dir.path() / "Early.ozk";
  ASSERT_TRUE(Library::createAtVersion(old, 5).isOk());
  {
    SqliteConnection db;
    ASSERT_TRUE(db.open(old, false, false).isOk());
    ASSERT_TRUE(db.exec("CREATE TABLE IF NOT EXISTS file_text(recno INTEGER NOT NULL, link TEXT "
                        "NOT NULL, size INTEGER NOT NULL, mtime INTEGER NOT NULL, text TEXT NOT "
                        "NULL, PRIMARY KEY(recno, link)) WITHOUT ROWID;"
                        "INSERT INTO file_text VALUES(1, 'ozdata:1/a.pdf', 10, 20, 'quokka')")
                    .isOk());
  }
  for (int opening = 0; opening < 2; ++opening) {
    std::unique_ptr<Library> early;
    const Status status = Library::open(old, {}, early);
    ASSERT_TRUE(status.isOk()) << status.message();
    early->close();
  }
  EXPECT_EQ(sqliteOneValue(old, "SELECT value FROM meta WHERE key='schema_version'"),
            std::to_string(Schema::kCurrentVersion));
  EXPECT_EQ(sqliteOneValue(old, "SELECT text FROM file_text"), "quokka");

  // One of version 5 without it gets the table too.
  const fs::path plain = dir.path() / "Plain.ozk";
  ASSERT_TRUE(Library::createAtVersion(plain, 5).isOk());
  ASSERT_TRUE(Library::open(plain, {}, lib).isOk());
  EXPECT_TRUE(lib->db().exec("INSERT INTO file_text VALUES(1, 'l', 1, 1, 't')").isOk());
}

// What the engine keeps in the file is part of its schema; anything else it
// tried to make there would be refused as damage at the next opening, so it
// cannot be made at all. Temporary tables are free.
TEST_F(LibraryTest, NothingOutsideTheSchemaCanBeMadeInAnOpenLibrary) {
  for (const char* sql :
       {"CREATE TABLE stray(x)", "CREATE INDEX stray_i ON record(added)",
        "CREATE TRIGGER stray_t AFTER INSERT ON record BEGIN SELECT 1; END",
        "CREATE VIEW stray_v AS SELECT 1", "CREATE VIRTUAL TABLE stray_f USING fts5(x)"})
    EXPECT_FALSE(lib->db().exec(sql).isOk()) << sql;
  EXPECT_TRUE(lib->db().exec("CREATE TEMP TABLE scratch(x)").isOk());
  reopen();
}

// Bad files: each is refused with the engine's code and a message naming the
// file, without a crash and without touching the file.
class BadLibraryTest : public ::testing::Test {
 protected:
  void expectRefused(const fs::path& path, std::int16_t code) {
    const std::string before = pf::test::readFile(path);
    std::unique_ptr<Library> lib;
    Status status = Library::open(path, {}, lib);
    EXPECT_EQ(status.code(), code) << status.message();
    EXPECT_FALSE(lib);
    EXPECT_NE(status.message().find(path.stem().string()), std::string::npos) << status.message();
    EXPECT_EQ(pf::test::readFile(path), before);
    std::vector<std::string> extra;
    for (const auto& e : fs::directory_iterator(path.parent_path()))
      if (e.path().extension() != ".ozk" && e.path().extension() != ".Data")
        extra.push_back(e.path().filename());
    EXPECT_TRUE(extra.empty()) << extra.front();
  }
  fs::path makeLibrary(const std::string& name, int records = 50) {
    const fs::path path = dir.path() / (name + ".ozk");
    std::unique_ptr<Library> lib;
    EXPECT_TRUE(Library::create(path, {}, lib).isOk());
    std::vector<RecordData> batch;
    for (int i = 0; i < records; ++i)
      batch.push_back(sampleRecord(L"Record " + std::to_wstring(i) + std::wstring(300, L'x')));
    EXPECT_TRUE(lib->records().importRecords(batch, nullptr).isOk());
    return path;
  }
  pf::test::TempDir dir{"storage-bad"};
};

TEST_F(BadLibraryTest, TruncatedLibraryIsDamaged) {
  const fs::path path = makeLibrary("Truncated");
  const auto size = fs::file_size(path);
  for (auto cut : {size / 2, size - 100, std::uintmax_t{50}}) {
    fs::path copy = dir.path() / ("Cut" + std::to_string(cut) + ".ozk");
    std::string bytes = pf::test::readFile(path).substr(0, cut);
    dir.write(copy.filename(), bytes);
    fs::create_directory(Library::dataFolderFor(copy));
    expectRefused(copy, HVServices::kErrDatabaseDamaged);
  }
}

TEST_F(BadLibraryTest, RandomBytesAndForeignDatabasesAreNotLibraries) {
  std::mt19937 gen(7);
  std::string noise(64 * 1024, '\0');
  for (auto& c : noise)
    c = static_cast<char>(gen());
  dir.write("Noise.ozk", noise);
  fs::create_directory(dir.path() / "Noise.Data");
  expectRefused(dir.path() / "Noise.ozk", HVServices::kErrDatabaseDamaged);

  dir.write("Empty.ozk", "");
  fs::create_directory(dir.path() / "Empty.Data");
  expectRefused(dir.path() / "Empty.ozk", HVServices::kErrDatabaseDamaged);

  const fs::path foreign = dir.path() / "Foreign.ozk";
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(foreign.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(
      sqlite3_exec(db, "CREATE TABLE t(x); INSERT INTO t VALUES(1)", nullptr, nullptr, nullptr),
      SQLITE_OK);
  sqlite3_close(db);
  fs::create_directory(dir.path() / "Foreign.Data");
  expectRefused(foreign, HVServices::kErrDatabaseDamaged);
}

TEST_F(BadLibraryTest, NewerFormatIsRefusedUnchanged) {
  const fs::path path = makeLibrary("Future", 1);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "UPDATE meta SET value=99 WHERE key='schema_version'", nullptr,
                         nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  expectRefused(path, HVServices::kErrVersionNotSupported);
}

TEST_F(BadLibraryTest, MissingDataFolderIsReportedAndRebuiltOnlyWhenAsked) {
  const fs::path path = makeLibrary("Folderless", 3);
  fs::remove_all(Library::dataFolderFor(path));
  expectRefused(path, HVServices::kErrDataFolderMissing);
  EXPECT_FALSE(fs::exists(Library::dataFolderFor(path)));

  LibraryOptions rebuild;
  rebuild.rebuildDataFolder = true;
  std::unique_ptr<Library> lib;
  ASSERT_TRUE(Library::open(path, rebuild, lib).isOk());
  EXPECT_TRUE(fs::is_directory(Library::dataFolderFor(path)));
  std::int64_t count = 0;
  ASSERT_TRUE(lib->records().count(RecordScope::Library, count).isOk());
  EXPECT_EQ(count, 3);
}

TEST_F(BadLibraryTest, ReadOnlyDataFolderOrFileOpensReadOnlyAndRefusesChanges) {
  const fs::path path = makeLibrary("Locked", 2);
  for (const bool lockFile : {false, true}) {
    const fs::path locked = lockFile ? path : Library::dataFolderFor(path);
    const auto mode = fs::status(locked).permissions();
    fs::permissions(locked,
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    {
      std::unique_ptr<Library> lib;
      Status status = Library::open(path, {}, lib);
      ASSERT_TRUE(status.isOk()) << status.message();
      EXPECT_TRUE(lib->isReadOnly());
      RecordData r;
      ASSERT_TRUE(lib->records().read(1, r).isOk());
      RecordData added = sampleRecord(L"Refused");
      Status refused = lib->records().create(added);
      EXPECT_EQ(refused.code(), HVServices::kErrDatabaseReadOnly);
      EXPECT_NE(refused.message().find("read-only"), std::string::npos);
      EXPECT_EQ(lib->records().setField(1, Fields::kTitle, plain(L"x")).code(),
                HVServices::kErrDatabaseReadOnly);
      EXPECT_EQ(lib->records().moveToTrash({1}).code(), HVServices::kErrDatabaseReadOnly);
      EXPECT_EQ(lib->setProperty(51, "x").code(), HVServices::kErrDatabaseReadOnly);
    }
    fs::permissions(locked, mode);
    std::unique_ptr<Library> lib;
    ASSERT_TRUE(Library::open(path, {}, lib).isOk());
    std::int64_t count = 0;
    ASSERT_TRUE(lib->records().count(RecordScope::Library, count).isOk());
    EXPECT_EQ(count, 2);
  }
}

TEST_F(BadLibraryTest, NoLibraryAtThePath) {
  std::unique_ptr<Library> lib;
  Status status = Library::open(dir.path() / "Nowhere.ozk", {}, lib);
  EXPECT_EQ(status.code(), HVServices::kErrNoProperty);
  EXPECT_NE(status.message().find("Nowhere.ozk"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir.path() / "Nowhere.ozk"));
}

TEST_F(BadLibraryTest, CreateFailsCleanlyWhenTheDataFolderCannotBeMade) {
  // A file where the data folder should go.
  dir.write("Blocked.Data", "not a folder");
  std::unique_ptr<Library> lib;
  Status status = Library::create(dir.path() / "Blocked.ozk", {}, lib);
  EXPECT_EQ(status.code(), HVServices::kErrCannotCreateDataFolder);
  EXPECT_FALSE(fs::exists(dir.path() / "Blocked.ozk"));
  EXPECT_EQ(pf::test::readFile(dir.path() / "Blocked.Data"), "not a folder");
}

}  // namespace
}  // namespace OZ::Store::test

namespace OZ::Store::test {
namespace {

void runSql(const fs::path& path, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  char* err = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
  sqlite3_free(err);
  sqlite3_close(db);
}

// SQL put into a library file from outside never runs: the file is refused as
// damaged, untouched, and its records are recovered into a new library.
TEST_F(BadLibraryTest, ForeignSqlInTheFileIsRefusedAndItsRecordsRecovered) {
  const std::vector<std::string> hostile = {
      "CREATE TRIGGER wipe AFTER UPDATE ON meta BEGIN DELETE FROM record; END",
      "CREATE TRIGGER spin AFTER INSERT ON record BEGIN SELECT count(*) FROM record a, record b,"
      " record c, record d; END",
      "CREATE VIEW peek AS SELECT * FROM record",
      "CREATE INDEX extra ON record(f3)",
      "DROP TRIGGER record_fts_ad",
      "DROP TRIGGER record_fts_au; CREATE TRIGGER record_fts_au AFTER UPDATE ON record BEGIN"
      " DELETE FROM record WHERE recno<>new.recno; END",
  };
  for (std::size_t i = 0; i < hostile.size(); ++i) {
    SCOPED_TRACE(hostile[i]);
    const fs::path path = makeLibrary("Hostile" + std::to_string(i), 20);
    runSql(path, hostile[i]);
    expectRefused(path, HVServices::kErrDatabaseDamaged);
    std::int64_t recovered = 0;
    const fs::path rebuilt = dir.path() / ("Rebuilt" + std::to_string(i) + ".ozk");
    ASSERT_TRUE(LibraryFiles::recoverRecords(path, rebuilt, {}, recovered).isOk());
    EXPECT_EQ(recovered, 20);
    std::unique_ptr<Library> lib;
    ASSERT_TRUE(Library::open(rebuilt, {}, lib).isOk());
  }
}

// Record numbers at the very end of their range: recovery walks the rows there
// are, and a library whose numbers are used up says so.
TEST_F(BadLibraryTest, RecordNumbersAtTheirLimitAreRecoveredAndReportedAsTheLimit) {
  const fs::path path = makeLibrary("Limit", 3);
  runSql(path,
         "INSERT INTO record(recno, ref_type, guid) VALUES(9223372036854775807, 17, 'last');"
         "UPDATE sqlite_sequence SET seq=9223372036854775807 WHERE name='record'");
  std::int64_t recovered = 0;
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(LibraryFiles::recoverRecords(path, dir.path() / "Walked.ozk", {}, recovered).isOk());
  EXPECT_EQ(recovered, 4);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));

  std::unique_ptr<Library> lib;
  ASSERT_TRUE(Library::open(path, {}, lib).isOk());
  RecordData more = sampleRecord(L"One too many");
  const Status full = lib->records().create(more);
  EXPECT_EQ(full.code(), HVServices::kErrReferenceLimit) << full.message();
  EXPECT_EQ(full.message().find("disk is full"), std::string::npos) << full.message();
}

// A page the disk lost is found when the library opens, not in the middle of a
// later change; the records around it can still be recovered.
TEST_F(BadLibraryTest, AZeroedPageIsFoundWhenTheLibraryOpens) {
  const fs::path path = makeLibrary("Zeroed", 300);
  const auto size = fs::file_size(path);
  const std::uintmax_t pageSize = 4096;
  ASSERT_GT(size / pageSize, 10u);
  {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(static_cast<std::streamoff>((size / pageSize / 2) * pageSize));
    const std::string zeros(pageSize, '\0');
    file.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
  }
  expectRefused(path, HVServices::kErrDatabaseDamaged);

  // An open that only reads is not checked: it cannot make the damage worse, and a read
  // that meets the lost page fails alone. Opening for writing is still refused after it.
  const std::string before = pf::test::readFile(path);
  {
    LibraryOptions reading;
    reading.readOnly = true;
    std::unique_ptr<Library> lib;
    const Status opened = Library::open(path, reading, lib);
    ASSERT_TRUE(opened.isOk()) << opened.message();
    EXPECT_TRUE(lib->isReadOnly());
    int readable = 0;
    for (std::int64_t recno = 1; recno <= 300; ++recno) {
      RecordData r;
      const Status read = lib->records().read(recno, r);
      if (read.isOk())
        ++readable;
      else
        EXPECT_FALSE(read.message().empty());
    }
    EXPECT_GT(readable, 0);
  }
  EXPECT_EQ(pf::test::readFile(path), before);
  expectRefused(path, HVServices::kErrDatabaseDamaged);

  std::int64_t recovered = 0;
  ASSERT_TRUE(LibraryFiles::recoverRecords(path, dir.path() / "Rescued.ozk", {}, recovered).isOk());
  EXPECT_GT(recovered, 0);
}

// A name with no room for the log SQLite keeps beside it is refused up front,
// saying so; a long name that fits works, with its working files too.
TEST_F(BadLibraryTest, ANameTooLongForItsLogIsRefusedUpFrontAndOneThatFitsWorks) {
  const fs::path tooLong = dir.path() / (std::string(248, 'n') + ".ozk");
  std::unique_ptr<Library> lib;
  const Status status = Library::create(tooLong, {}, lib);
  EXPECT_EQ(status.code(), HVServices::kErrNameTooLong);
  EXPECT_NE(status.message().find("is too long"), std::string::npos) << status.message();
  EXPECT_FALSE(fs::exists(tooLong));
  EXPECT_FALSE(fs::exists(Library::dataFolderFor(tooLong)));

  const fs::path fits = dir.path() / (std::string(245, 'f') + ".ozk");
  ASSERT_TRUE(Library::create(fits, {}, lib).isOk());
  RecordData r = sampleRecord(L"Long name");
  EXPECT_TRUE(lib->records().create(r).isOk());
  lib.reset();
  const fs::path copy = dir.path() / (std::string(244, 'c') + ".ozk");
  EXPECT_TRUE(LibraryFiles::copyLibrary(fits, copy).isOk());
}

TEST_F(LibraryTest, AQuitAskedForStopsARunningStatement) {
  std::thread asker([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    pf::Interruption::request();
  });
  const auto start = std::chrono::steady_clock::now();
  const Status status = lib->db().exec(
      "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c) SELECT count(*) FROM c");
  asker.join();
  pf::Interruption::clear();
  EXPECT_EQ(status.code(), HVServices::kErrCancelled) << status.message();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  RecordData after = sampleRecord(L"After");
  EXPECT_TRUE(lib->records().create(after).isOk());
}

TEST_F(BadLibraryTest, ADataFolderThatLinksElsewhereIsNeverWrittenThrough) {
  const fs::path path = makeLibrary("Linked", 2);
  pf::test::TempDir elsewhere{"storage-elsewhere"};
  const fs::path outside = elsewhere.path() / "Theirs";
  fs::rename(Library::dataFolderFor(path), outside);
  elsewhere.write("Theirs/Snapshot/precious.txt", "keep me");
  fs::create_directory_symlink(outside, Library::dataFolderFor(path));
  expectRefused(path, HVServices::kErrDataFolderElsewhere);
  EXPECT_EQ(pf::test::readFile(outside / "Snapshot" / "precious.txt"), "keep me");

  // A link to a folder beside the library stays within it and is followed.
  fs::remove(Library::dataFolderFor(path));
  fs::rename(outside, dir.path() / "Linked Data.Data");
  fs::create_directory_symlink("Linked Data.Data", Library::dataFolderFor(path));
  std::unique_ptr<Library> lib;
  Status status = Library::open(path, {}, lib);
  ASSERT_TRUE(status.isOk()) << status.message();
}

}  // namespace
}  // namespace OZ::Store::test
