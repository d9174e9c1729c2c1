#include "engine/src/storage/Library.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <fstream>
#include <system_error>

#include "Refloom/LibraryPropertyIds.h"
#include "engine/src/storage/CommentTable.h"
#include "engine/src/storage/LibraryLock.h"
#include "engine/src/storage/LogBufferVfs.h"
#include "engine/src/storage/RecordTable.h"
#include "engine/src/storage/Schema.h"
#include "engine/src/storage/SqliteSyncClock.h"
#include "engine/src/storage/SyncTracking.h"
#include "engine/src/storage/WordIndex.h"
#include "foundation/Common/WorkingItems.h"

namespace fs = std::filesystem;

namespace OZ::Store {

namespace {

// Writable for us, and not marked read-only by its owner: a file or folder
// without any write permission bit counts as read-only even for the superuser.
bool looksWritable(const fs::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return false;
  if ((st.st_mode & 0222) == 0) return false;
  return ::access(p.c_str(), W_OK) == 0;
}

std::uint32_t bigEndian32(const unsigned char* b) {
  return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) |
         std::uint32_t{b[3]};
}

// Checks that the file is an SQLite file of full length before SQLite reads it,
// so that a truncated or foreign file is refused up front.
Status checkFileHeader(const fs::path& path) {
  const std::string damaged =
      "The library " + quotedName(path) + " is damaged or is not a Refloom library.";
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  if (ec)
    return Status::error(HVServices::kErrFileAccessDenied,
                         "The library " + quotedName(path) + " cannot be read: " + ec.message());
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return Status::error(HVServices::kErrFileAccessDenied,
                         "The library " + quotedName(path) + " cannot be read.");
  std::array<unsigned char, 100> header{};
  in.read(reinterpret_cast<char*>(header.data()), header.size());
  if (size < header.size() || in.gcount() != static_cast<std::streamsize>(header.size()))
    return Status::error(HVServices::kErrDatabaseDamaged, damaged);
  static constexpr char kMagic[] = "SQLite format 3";
  if (!std::equal(kMagic, kMagic + sizeof(kMagic), header.begin()))
    return Status::error(HVServices::kErrDatabaseDamaged, damaged);
  std::uint32_t pageSize = (std::uint32_t{header[16]} << 8) | header[17];
  if (pageSize == 1) pageSize = 65536;
  if (pageSize < 512 || (pageSize & (pageSize - 1)) != 0)
    return Status::error(HVServices::kErrDatabaseDamaged, damaged);
  // With no write-ahead log the file alone holds the library: it must be whole pages,
  // as many as the header counts. Not while a change killed half-way left its journal:
  // the header may already count pages the file had yet to be given, and opening rolls
  // the change back.
  fs::path wal = path, journal = path;
  wal += "-wal";
  journal += "-journal";
  const auto walSize = fs::exists(wal, ec) ? fs::file_size(wal, ec) : 0;
  const auto journalSize = fs::exists(journal, ec) ? fs::file_size(journal, ec) : 0;
  if (walSize == 0 && journalSize == 0) {
    if (size % pageSize != 0) return Status::error(HVServices::kErrDatabaseDamaged, damaged);
    const std::uint32_t pages = bigEndian32(&header[28]);
    const bool countValid = pages != 0 && bigEndian32(&header[24]) == bigEndian32(&header[92]);
    if (countValid && size < std::uint64_t{pages} * pageSize)
      return Status::error(HVServices::kErrDatabaseDamaged, damaged);
  }
  return Status::ok();
}

// Whether a link resolves to a place inside the folder that holds it.
bool linkStaysBeside(const fs::path& link) {
  std::error_code ec;
  const fs::path target = fs::canonical(link, ec);
  if (ec) return false;
  const fs::path folder = fs::canonical(link.parent_path(), ec);
  if (ec) return false;
  const fs::path rel = target.lexically_relative(folder);
  return !rel.empty() && rel != "." && *rel.begin() != "..";
}

// SQLite keeps a log beside the library under its name and "-wal": a name
// with no room for that opens, then fails at the first change.
Status checkNameLength(const fs::path& path) {
  constexpr std::size_t kLongestName = 255 - 4;
  if (path.filename().string().size() <= kLongestName) return Status::ok();
  return Status::error(HVServices::kErrNameTooLong,
                       "The name of the library " + quotedName(path) + " is too long (" +
                           std::to_string(path.filename().string().size()) +
                           " bytes); a library's name may have at most " +
                           std::to_string(kLongestName) + ". Give it a shorter name.");
}

// Why a library that opened cannot be read: a full disk or another connection's
// change says so; anything else is damage.
Status unreadable(const Status& cause, const std::string& damaged) {
  if (cause.code() == HVServices::kErrDiskFull) return cause;
  return Status::error(cause.code() == HVServices::kErrDatabaseBusy
                           ? HVServices::kErrDatabaseBusy
                           : HVServices::kErrDatabaseDamaged,
                       damaged + " (" + cause.message() + ")");
}

void removeLibraryFiles(const fs::path& path) {
  std::error_code ec;
  fs::remove(path, ec);
  for (const char* suffix : {"-wal", "-shm", "-journal"}) {
    fs::path p = path;
    p += suffix;
    fs::remove(p, ec);
  }
}

// Makes what the file or folder at `path` holds durable; false (errno set) when it cannot.
bool syncToDisk(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = ::fsync(fd) == 0;
  const int err = errno;
  ::close(fd);
  errno = err;
  return synced;
}

}  // namespace

Library::Library() = default;

Library::~Library() {
  close();
}

fs::path Library::dataFolderFor(const fs::path& libraryPath) {
  return libraryPath.parent_path() / (libraryPath.stem().string() + ".Data");
}

std::int64_t Library::now() const {
  if (clock_) return clock_();
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

Status Library::createAtVersion(const fs::path& path, int version) {
  SqliteConnection db;
  Status status = db.open(path, false, true);
  if (status) status = db.exec("PRAGMA application_id=" + std::to_string(Schema::kApplicationId));
  if (status) status = db.exec("PRAGMA journal_mode=WAL; BEGIN");
  if (status) {
    UuidGenerator uuids;
    status = Schema::create(db, uuids.next(), 0, version);
  }
  if (status) status = db.exec("COMMIT");
  db.close();
  if (status) {
    std::error_code ec;
    fs::create_directories(dataFolderFor(path), ec);
  }
  return status;
}

Status Library::create(const fs::path& requested, const LibraryOptions& options,
                       std::unique_ptr<Library>& out) {
  out.reset();
  if (requested.empty() || !requested.has_filename())
    return Status::error(HVServices::kErrNullParameter, "No path was given for the new library.");
  const fs::path path = fs::absolute(requested);
  if (Status tooLong = checkNameLength(path); !tooLong) return tooLong;
  std::error_code ec;
  if (fs::exists(path, ec))
    return Status::error(
        HVServices::kErrGeneric,
        "A file named " + quotedName(path) + " already exists; a new library never replaces it.");
  if (!fs::is_directory(path.parent_path(), ec))
    return Status::error(HVServices::kErrFileAccessDenied,
                         "The folder for the new library " + quotedName(path) + " does not exist.");

  // The data folder first: without it there is no library.
  const fs::path dataFolder = dataFolderFor(path);
  const bool hadDataFolder = fs::is_directory(dataFolder, ec);
  if (!hadDataFolder && !fs::create_directory(dataFolder, ec))
    return Status::error(HVServices::kErrCannotCreateDataFolder,
                         "The data folder " + quotedName(dataFolder) + " cannot be created: " +
                             (ec ? ec.message() : std::string("it is in the way")) + ".");

  // Build the file under a temporary name and give it its name only when it is
  // complete, so no half-made library is ever seen.
  const fs::path temp = Common::WorkingItemBeside(path, "creating");
  Status status;
  {
    auto lib = std::unique_ptr<Library>(new Library());
    lib->clock_ = options.clock;
    status = lib->db_.open(temp, false, true);
    // Nothing waits for the disk while the file is built (a dozen syncs): no one sees
    // it until it is whole, and it is made durable once, before it gets its name.
    if (status) status = lib->db_.exec("PRAGMA synchronous=OFF");
    if (status) status = lib->db_.exec("PRAGMA page_size=4096");
    if (status)
      status = lib->db_.exec("PRAGMA application_id=" + std::to_string(Schema::kApplicationId));
    if (status) status = lib->db_.exec("PRAGMA journal_mode=WAL");
    if (status) status = lib->db_.exec("BEGIN");
    if (status) status = Schema::create(lib->db_, lib->uuids_.next(), lib->now());
    if (status) status = lib->db_.exec("COMMIT");
    lib->db_.close();
  }
  if (status && !syncToDisk(temp))
    status = Status::error(HVServices::kErrWritePermission,
                           "The library " + quotedName(path) + " cannot be created: " +
                               std::generic_category().message(errno) + ".");
  if (status) {
    // link() refuses to replace a file that appeared meanwhile; rename() would not.
    if (::link(temp.c_str(), path.c_str()) != 0) {
      const int err = errno;
      status =
          Status::error(err == EEXIST ? HVServices::kErrGeneric : HVServices::kErrFileAccessDenied,
                        "The library " + quotedName(path) +
                            " cannot be created: " + std::generic_category().message(err) + ".");
    }
  }
  // The new name, too, outlasts a crash.
  if (status) (void)syncToDisk(path.parent_path());
  removeLibraryFiles(temp);
  if (!status) {
    if (!hadDataFolder) fs::remove(dataFolder, ec);
    return status;
  }

  LibraryOptions openOptions = options;
  openOptions.readOnly = false;
  openOptions.rebuildDataFolder = false;
  status = open(path, openOptions, out);
  if (status && options.temporary) out->temporary_ = true;
  if (!status) {
    removeLibraryFiles(path);
    if (!hadDataFolder) fs::remove_all(dataFolder, ec);
  }
  return status;
}

Status Library::open(const fs::path& requested, const LibraryOptions& options,
                     std::unique_ptr<Library>& out) {
  out.reset();
  if (requested.empty())
    return Status::error(HVServices::kErrNullParameter, "No path was given for the library.");
  auto lib = std::unique_ptr<Library>(new Library());
  Status status = lib->openFile(fs::absolute(requested), options);
  if (!status) return status;
  out = std::move(lib);
  return Status::ok();
}

Status Library::openFile(const fs::path& path, const LibraryOptions& options) {
  path_ = path;
  dataFolder_ = dataFolderFor(path);
  clock_ = options.clock;
  std::error_code ec;
  // What a crash or kill left of copying, converting or expanding here goes first.
  if (!options.readOnly) (void)Common::RemoveStaleWorkingItems(path.parent_path());
  if (!fs::exists(path, ec))
    return Status::error(HVServices::kErrNoProperty,
                         "There is no library at " + path.string() + ".");
  if (!fs::is_regular_file(path, ec))
    return Status::error(HVServices::kErrDatabaseDamaged,
                         "The library " + quotedName(path) + " is not a file.");
  if (Status tooLong = checkNameLength(path); !tooLong && !options.readOnly) return tooLong;
  Status status = checkFileHeader(path);
  if (!status) return status;

  // The library removes and rewrites things in its data folder: one that is a
  // link is followed only to a folder beside the library, never elsewhere.
  if (fs::is_symlink(dataFolder_, ec) && !linkStaysBeside(dataFolder_))
    return Status::error(HVServices::kErrDataFolderElsewhere,
                         "The data folder " + quotedName(dataFolder_) + " of the library " +
                             quotedName(path) +
                             " is a link to a folder elsewhere; the library is not opened so that"
                             " nothing outside its own folder is changed.");

  if (!fs::is_directory(dataFolder_, ec)) {
    if (!options.rebuildDataFolder || options.readOnly)
      return Status::error(HVServices::kErrDataFolderMissing,
                           "The data folder " + quotedName(dataFolder_) + " of the library " +
                               quotedName(path) + " is missing.");
    if (!fs::create_directory(dataFolder_, ec))
      return Status::error(HVServices::kErrCannotCreateDataFolder,
                           "The data folder " + quotedName(dataFolder_) +
                               " cannot be created: " + ec.message() + ".");
  }

  readOnly_ = options.readOnly || !looksWritable(path) || !looksWritable(path.parent_path()) ||
              !looksWritable(dataFolder_);
  // Writing is for one process at a time; reading needs no turn.
  if (!readOnly_) {
    status = LibraryLock::acquire(path, dataFolder_, lock_);
    if (!status) return status;
    // A save of a PDF's notes that was killed leaves its full copy beside the PDF.
    (void)Common::RemoveStaleTemporaryFiles(dataFolder_ / "PDF", true);
  }
  status = db_.open(path, readOnly_, false);
  if (!status) return status;

  const std::string damaged =
      "The library " + quotedName(path) + " is damaged or is not a Refloom library.";
  int version = 0;
  status = checkContents(damaged, !options.readOnly, version);
  if (!status) return status;

  status = configure();
  if (!status) return status;

  if (version < Schema::kCurrentVersion) {
    if (readOnly_ && version < Schema::kOldestReadable)
      return Status::error(
          HVServices::kErrConversionFailedReadOnly,
          "The library " + quotedName(path) + " must be upgraded, but it is read-only.");
    if (!readOnly_) {
      status = write([&] { return Schema::upgrade(db_, version, Schema::kCurrentVersion); });
      if (!status) return status;
    } else if (version < 4) {
      // Read as it is: nothing of it waits to be purged, and the reads that
      // leave purged records out find an empty list of them.
      status = db_.exec("CREATE TEMP TABLE record_purge(recno INTEGER PRIMARY KEY)");
      if (!status) return status;
    }
    if (readOnly_) {
      // Nor is any of its records' words waiting to be indexed again.
      status = db_.exec("CREATE TEMP TABLE fts_stale(recno INTEGER PRIMARY KEY)");
      if (!status) return status;
    }
  }

  if (!readOnly_) db_.limitSchemaTo(&Schema::knownNames());

  {
    SqliteStatement st;
    status = db_.prepare(
        "SELECT (SELECT value FROM meta WHERE key='library_uuid'),"
        " (SELECT value FROM meta WHERE key='generation')",
        st);
    if (!status) return unreadable(status, damaged);
    if (!st.next(status, "read the library"))
      return status ? Status::error(HVServices::kErrDatabaseDamaged, damaged)
                    : unreadable(status, damaged);
    uuid_ = std::string(st.columnText(0));
    generation_ = st.columnInt(1);
    if (uuid_.empty()) return Status::error(HVServices::kErrDatabaseDamaged, damaged);
  }
  records_ = std::make_unique<RecordTable>(*this);
  comments_ = std::make_unique<CommentTable>(*this);
  wordIndex_ = std::make_unique<WordIndex>(*this);
  if (!readOnly_) {
    // Local changes are tracked for sync from now on.
    sqlClock_ = [this] { return now(); };
    status = SqliteSyncClock::addFunction(db_, &sqlClock_);
    if (status) status = SyncTracking::install(*this);
    if (!status) return status;
  }
  // A snapshot left from an earlier copy or compression is out of date now
  // that the library itself is open.
  if (!readOnly_) removeSnapshot(dataFolder_);
  return Status::ok();
}

// The open file is a library of ours, of a version this program reads, with
// only our own schema and, when `checkPages`, no page that cannot be read.
Status Library::checkContents(const std::string& damaged, bool checkPages, int& version) {
  Status status;
  {
    SqliteStatement st;
    status = db_.prepare("PRAGMA application_id", st);
    if (!status)
      return status.code() == HVServices::kErrDiskFull ? status
                                                       : Status::error(status.code(), damaged);
    if (!st.next(status, "read the library")) {
      if (status.code() == HVServices::kErrDiskFull) return status;
      return Status::error(status ? HVServices::kErrDatabaseDamaged : status.code(), damaged);
    }
    if (st.columnInt(0) != Schema::kApplicationId)
      return Status::error(HVServices::kErrDatabaseDamaged, damaged);
  }
  status = Schema::readVersion(db_, version);
  if (!status) return unreadable(status, damaged);
  if (version > Schema::kCurrentVersion || version < 1)
    return Status::error(HVServices::kErrVersionNotSupported,
                         "The library " + quotedName(path_) +
                             " was made by a newer version of Refloom"
                             " (format " +
                             std::to_string(version) + ") and cannot be opened.");

  // Only our own tables, indexes and triggers: SQL someone put into the file
  // must never run on our writes. Such a file is refused as damaged, which
  // Recover Library mends by reading its records into a new library.
  status = Schema::verify(db_, version);
  if (!status) return unreadable(status, damaged);
  db_.trustSchema();

  // A page lost to the disk (zeroed, overwritten) shows when it is read, which
  // may be long after opening, in the middle of a change. A library of usual
  // size is checked whole now (a quick check reads each page once); a very
  // large one is left to Recover Library when a read finds the damage. An open
  // that asked only to read is not checked: it cannot make the damage worse.
  constexpr std::uintmax_t kCheckedOnOpenUpTo = std::uintmax_t{16} << 20;
  std::error_code ec;
  if (checkPages && fs::file_size(path_, ec) <= kCheckedOnOpenUpTo && !ec) {
    std::string problems;
    SqliteStatement st;
    status = db_.prepare("PRAGMA quick_check", st);
    const bool row = status && st.next(status, "check the library");
    if (row) problems = std::string(st.columnText(0));
    if (!row || problems != "ok") {
      if (st.lastFailure() == SqliteStatement::Failure::kBusy)
        return Status::error(HVServices::kErrDatabaseBusy, damaged);
      if (status.code() == HVServices::kErrDiskFull) return status;
      return Status::error(HVServices::kErrDatabaseDamaged,
                           damaged + " (" + (problems.empty() ? "it cannot be read" : problems) +
                               "). Recover Library can rebuild it from what is still readable.");
    }
  }

  return Status::ok();
}

Status Library::configure() {
  // NORMAL with a write-ahead log: a crash or kill of the program never loses
  // a committed change; only a power cut can lose the last few, never consistency.
  // A search that compares a field the word index does not answer (a year before
  // 1990) reads the rows of thousands of records; mapped, the pages a query reads
  // are not copied one by one into the page cache. Writes still go through the log.
  std::string pragmas =
      "PRAGMA foreign_keys=ON; PRAGMA synchronous=NORMAL; PRAGMA temp_store=MEMORY;"
      " PRAGMA cache_size=-16384; PRAGMA mmap_size=" +
      std::to_string(kMappedBytes) + ";";
  if (!readOnly_) pragmas += " PRAGMA journal_mode=WAL;";
  Status status = db_.exec(pragmas);
  if (status) status = RecordTable::addSqlFunctions(db_);
  // The log is copied into the file when it grows long, and otherwise at idle
  // turns, which need to know whether there is anything to copy.
  if (status) db_.onLogCommit(&Library::onWalCommit, this);
  return status;
}

// Held inside one another (a large group change in an idle pass), only the outermost
// maps the file again.
Library::UnmappedReads::UnmappedReads(Library& library) : library_(library) {
  if (library_.unmappedDepth_++ == 0) (void)library_.db_.exec("PRAGMA mmap_size=0");
}

Library::UnmappedReads::~UnmappedReads() {
  if (--library_.unmappedDepth_ == 0 && library_.db_.isOpen())
    (void)library_.db_.exec("PRAGMA mmap_size=" + std::to_string(kMappedBytes));
}

void Library::onWalCommit(void* self, int frames) {
  auto* lib = static_cast<Library*>(self);
  // The log of one large change is copied at the next idle turn, so that the
  // change does not wait for the disk; a log that kept growing over several
  // commits without an idle turn between them is copied now, on the side, to
  // stay bounded without making the next change wait for the disk either.
  const bool grewBefore = lib->walFrames_ >= kCheckpointFrames;
  lib->walFrames_ = frames;
  if (!lib->restartingLog_) lib->logWritten_ = true;
  if (grewBefore && !lib->holdCheckpoints_) lib->copyLogAside();
}

void Library::copyLogAside() {
  // A copy still running takes in this commit's frames at the next one.
  if (logCopying_) return;
  settleLogCopy();
  logCopying_ = true;
  try {
    logCopy_ = std::thread([this, path = path_] {
      // Passive: it copies what no reader still needs and never blocks the
      // writer, which goes on appending to the log meanwhile.
      SqliteConnection::checkpointAside(path);
      logCopying_ = false;
    });
  } catch (const std::system_error&) {
    // No thread to be had: the log is copied here, as the change waits anyway.
    logCopying_ = false;
    bool wholeLog = false;
    (void)db_.checkpoint(false, wholeLog);
  }
}

void Library::settleLogCopy() {
  if (logCopy_.joinable()) logCopy_.join();
}

void Library::close() {
  if (!db_.isOpen()) return;
  idleUnmapped_.reset();
  idleWorked_ = false;
  if (depth_ > 0) {
    (void)db_.exec("ROLLBACK");
    depth_ = 0;
    marks_.clear();
  }
  deliverNotices();
  queue_.clear();
  const auto listeners = listeners_;
  for (ChangeListener* listener : listeners) {
    if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end()) continue;
    ChangeNotice closed;
    closed.kind = ChangeNotice::Kind::DatabaseClosed;
    listener->onChanges(*this, {closed});
  }
  listeners_.clear();
  idleWorkers_.clear();
  settleLogCopy();
  // The tables stay: a caller still inside a call after a listener closed the
  // library gets "closed" answers, not a dangling object.
  db_.close();
  lock_.reset();
  if (temporary_) {
    removeLibraryFiles(path_);
    std::error_code ec;
    fs::remove_all(dataFolder_, ec);
  }
}

Status Library::requireWritable() const {
  if (!db_.isOpen()) return Status::error(HVServices::kErrGeneric, "The library is closed.");
  if (readOnly_)
    return Status::error(HVServices::kErrDatabaseReadOnly,
                         "The library " + quotedName(path_) + " is read-only.");
  return Status::ok();
}

Status Library::begin() {
  // Checks left off by a change that could not turn them on again: no other change runs
  // without them.
  if (depth_ == 0 && !unchecked_) {
    Status checks = restoreForeignKeys();
    if (!checks) return checks;
  }
  if (depth_ == 0 && walFrames_ >= kLogLimitFrames && !holdCheckpoints_) (void)checkpoint(false);
  Status status = db_.execCached(depth_ == 0 ? std::string("BEGIN IMMEDIATE")
                                             : "SAVEPOINT s" + std::to_string(depth_));
  if (!status) return status;
  marks_.push_back(queue_.mark());
  ++depth_;
  return Status::ok();
}

Status Library::commit() {
  if (depth_ > 1) {
    --depth_;
    marks_.pop_back();
    return db_.execCached("RELEASE s" + std::to_string(depth_));
  }
  Status status = db_.execCached("UPDATE meta SET value=value+1 WHERE key='generation'");
  if (status && recordsTouched_)
    status = db_.execCached(
        "INSERT INTO meta(key, value) VALUES('record_generation', 1)"
        " ON CONFLICT(key) DO UPDATE SET value=value+1");
  if (status) status = db_.execCached("COMMIT");
  if (!status) {
    rollback();
    return status;
  }
  depth_ = 0;
  marks_.clear();
  recordsTouched_ = false;
  ++generation_;
  queue_.commit();
  // What listeners write is checked as ever; should the checks not come back on, the
  // next change turns them on before it starts, or fails.
  (void)restoreForeignKeys();
  deliverNotices();
  return Status::ok();
}

void Library::rollback() {
  if (depth_ == 0) return;
  --depth_;
  queue_.rollbackTo(marks_.back());
  marks_.pop_back();
  if (depth_ == 0) {
    recordsTouched_ = false;
    // A failed COMMIT may already have ended the transaction.
    if (db_.inTransaction()) (void)db_.exec("ROLLBACK");
  } else {
    const std::string name = "s" + std::to_string(depth_);
    (void)db_.exec("ROLLBACK TO " + name + "; RELEASE " + name);
  }
}

Status Library::writeStraight(const std::function<Status()>& work, bool unchecked) {
  const auto change = unchecked ? &Library::writeUnchecked : &Library::write;
  if (depth_ > 0 || readOnly_ || !db_.isOpen()) return (this->*change)(work);
  // A copy of the log on the side is a second connection: the journal could not change.
  settleLogCopy();
  std::string mode;
  if (!db_.journalMode("delete", mode) || mode != "delete") return (this->*change)(work);
  walFrames_ = 0;
  logWritten_ = false;
  Status status;
  {
    // The file grows under the change, and its mapping with it: what the change read
    // back of the file would count in the process's memory, up to the mapped size.
    const UnmappedReads unmapped(*this);
    // Hundreds of megabytes of pages go into the file: the writing is done beside.
    WrittenBehind behind(db_.handle());
    status = (this->*change)(work);
    if (const int rc = behind.end(); rc != 0 && status)
      status = db_.failure(rc, "write the library");
  }
  // Should another process have opened the library meanwhile, it stays with the
  // journal, as safe; the next opening takes the log up again.
  (void)db_.journalMode("wal", mode);
  return status;
}

Status Library::writeUnchecked(const std::function<Status()>& work) {
  if (depth_ > 0 || readOnly_ || !db_.isOpen()) return write(work);
  // Settable only outside a transaction.
  Status status = db_.exec("PRAGMA foreign_keys=OFF");
  if (!status) return status;
  foreignKeysOff_ = true;
  struct Unchecked {
    Library& library;
    explicit Unchecked(Library& l) : library(l) { library.unchecked_ = true; }
    ~Unchecked() {
      library.unchecked_ = false;
      (void)library.restoreForeignKeys();
    }
  } unchecked(*this);
  return write(work);
}

Status Library::restoreForeignKeys() {
  if (!foreignKeysOff_) return Status::ok();
  Status status = db_.exec("PRAGMA foreign_keys=ON");
  if (status) foreignKeysOff_ = false;
  return status;
}

Status Library::recordGeneration(std::int64_t& out) {
  out = 0;
  SqliteStatement st;
  Status status = db_.prepare("SELECT value FROM meta WHERE key='record_generation'", st);
  if (!status) return status;
  if (st.next(status, "read the library")) out = st.columnInt(0);
  return status;
}

Status Library::write(const std::function<Status()>& work) {
  Status status = requireWritable();
  if (!status) return status;
  status = begin();
  if (!status) return status;
  try {
    status = work();
  } catch (const std::bad_alloc&) {
    status = Status::error(HVServices::kErrMemory, "Out of memory.");
  } catch (const std::exception& e) {
    status = Status::error(HVServices::kErrGeneric, e.what());
  }
  if (!status) {
    rollback();
    return status;
  }
  return commit();
}

Status Library::read(const std::function<Status()>& work) {
  if (!db_.isOpen()) return Status::error(HVServices::kErrGeneric, "The library is closed.");
  if (depth_ > 0) return work();
  Status status = db_.exec("BEGIN");
  if (!status) return status;
  ++depth_;
  marks_.push_back(queue_.mark());
  try {
    status = work();
  } catch (const std::bad_alloc&) {
    status = Status::error(HVServices::kErrMemory, "Out of memory.");
  } catch (const std::exception& e) {
    status = Status::error(HVServices::kErrGeneric, e.what());
  }
  depth_ = 0;
  marks_.clear();
  (void)db_.exec("COMMIT");
  return status;
}

void Library::addListener(ChangeListener* listener) {
  if (listener && std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end())
    listeners_.push_back(listener);
}

void Library::removeListener(ChangeListener* listener) {
  std::erase(listeners_, listener);
}

void Library::addIdleWorker(IdleWorker* worker) {
  if (worker && std::find(idleWorkers_.begin(), idleWorkers_.end(), worker) == idleWorkers_.end())
    idleWorkers_.push_back(worker);
}

void Library::removeIdleWorker(IdleWorker* worker) {
  std::erase(idleWorkers_, worker);
}

void Library::deliverNotices() {
  if (deferred_ || delivering_ || depth_ > 0) return;
  delivering_ = true;
  // A listener may change the library again; those notices follow in this loop. A slice
  // at a time: a million records' notices would hold tens of megabytes at once.
  constexpr std::size_t kSlice = 16384;
  while (queue_.hasReady()) {
    const auto notices = queue_.takeReady(kSlice);
    const auto listeners = listeners_;
    for (ChangeListener* listener : listeners) {
      if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end()) continue;
      listener->onChanges(*this, notices);
    }
  }
  delivering_ = false;
}

bool Library::idleTurn(std::size_t indexSlice) {
  if (!db_.isOpen() || depth_ > 0) return false;
  idleDeadline_ = IdleClock::now() + idleTurnTime_;
  inIdleTurn_ = true;
  struct TurnEnds {
    bool& in;
    ~TurnEnds() { in = false; }
  } turnEnds{inIdleTurn_};
  deliverNotices();
  bool more = false;
  if (!readOnly_ && wordIndex_) {
    // Slices of one kind of work, each sized to the time left at what its records cost
    // lately, until none is left (a slice comes back short) or the turn's time is up: each
    // kind has one slice a turn at least, of the fewest records once the time is up, so
    // that a few records' work is all done in one turn. A failure is left for the next
    // turn: reads leave purged records out, and searching copes with records not indexed.
    bool worked = false;
    using Step = Status (*)(Library&, std::size_t, std::size_t*);
    const auto slices = [&](IdlePace& pace, Step step) {
      const std::size_t fewest = std::min(kFewestIdleRecords, std::max<std::size_t>(indexSlice, 1));
      do {
        const std::size_t limit = pace.units(idleTimeLeft(), fewest, indexSlice);
        std::size_t done = 0;
        const auto start = IdleClock::now();
        if (!step(*this, limit, &done).isOk()) return false;
        if (done == 0) return false;
        worked = true;
        pace.took(done, IdleClock::now() - start);
        if (done < limit) return false;
      } while (!idleTimeUp());
      return true;
    };
    // Records deleted for good leave their rows and words; records an import left get
    // their words, and records a large batch edit changed get theirs again.
    const bool purging = slices(purgePace_, [](Library& lib, std::size_t limit, std::size_t* done) {
      return lib.records_->purgeStep(limit, done);
    });
    const bool indexing =
        slices(indexPace_, [](Library& lib, std::size_t limit, std::size_t* done) {
          return lib.wordIndex_->indexPending(limit, done);
        });
    const bool refreshing =
        slices(refreshPace_, [](Library& lib, std::size_t limit, std::size_t* done) {
          return lib.wordIndex_->refreshStale(limit, done);
        });
    more = purging || indexing || refreshing;
    const auto timeLeft = [&] { return !worked || !idleTimeUp(); };
    // The merge, or the time up: a later turn looks again.
    if (!more && timeLeft())
      (void)wordIndex_->mergeStep(more);
    else
      more = true;
  }
  if (!more) {
    // One worker's step a turn, the workers taking turns from where the last turn stopped:
    // the word list, the sort keys and the rest each end their step by the turn's deadline
    // (idleDeadline), where all their steps in one turn would add up. A worker with nothing to do
    // answers at once, and the next is asked; one that worked (even its last step) ends the turn. A
    // worker may take itself off the list: walk a copy.
    using Clock = std::chrono::steady_clock;
    const auto workers = idleWorkers_;
    const std::size_t count = workers.size();
    // The workers pass over every record (the sort keys) or the whole word index (the word
    // list) a slice at a time: mapped, each page they read would stay in the process's
    // memory, a large library's whole mapped size once a pass is done. So the file is read
    // unmapped from a pass's second turn until a turn finds every worker idle. Not a turn
    // at a time: each switch drops the mapping, and every read between turns (the list's
    // drawing, a quick search's slices) would fault its pages in again.
    if (idleWorked_ && count > 0 && !readOnly_ && !idleUnmapped_) idleUnmapped_.emplace(*this);
    bool worked = false;
    for (std::size_t i = 0; i < count; ++i) {
      if (!db_.isOpen() || depth_ > 0) break;
      IdleWorker* worker = workers[(nextWorker_ + i) % count];
      if (std::find(idleWorkers_.begin(), idleWorkers_.end(), worker) == idleWorkers_.end())
        continue;
      const auto start = Clock::now();
      const bool left = worker->idleStep(*this);
      if (left || Clock::now() - start >= std::chrono::milliseconds(1)) {
        more = worked = true;
        nextWorker_ = (nextWorker_ + i + 1) % count;
        break;
      }
    }
    idleWorked_ = worked;
    if (!worked) idleUnmapped_.reset();
  }
  // A long log (a large import's, in one commit) is copied into the file on the side: on
  // the turn, the program would wait as long as the disk takes to copy it. While a copy
  // runs, none is begun here, nor waited for. While more turns follow (a merge of the word
  // index takes hundreds), a short log waits for them rather than making each wait for the
  // disk; the last turn copies it and begins it again, so the next change adds to it.
  if (logCopying_ && restartAfterCopy_) {
    // The last turn's long log is being copied: the turn after the copy begins the log
    // again. Meanwhile a turn with nothing else to do waits a little for it rather than
    // coming straight back.
    for (int i = 0; i < 4 && !more && logCopying_; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    more = true;
  } else if (!logCopying_ && !readOnly_) {
    if (walFrames_ >= kCheckpointFrames) {
      walFrames_ = 0;
      copyLogAside();
    } else if (!more && logWritten_) {
      // A long log is copied on the side first: its copy takes tens of milliseconds, a
      // stalled frame on this thread. What is left here is to begin the log again, with
      // nothing (or the few frames written meanwhile) to copy.
      if (walFrames_ >= kLongLogFrames) {
        restartAfterCopy_ = true;
        walFrames_ = 0;
        copyLogAside();
        more = true;
      } else {
        restartAfterCopy_ = false;
        copyAndRestartLog();
      }
    }
  }
  return more || hasPendingNotices();
}

void Library::copyAndRestartLog() {
  if (!db_.isOpen() || readOnly_ || depth_ > 0) return;
  settleLogCopy();
  bool wholeLog = false;
  if (!db_.checkpoint(false, wholeLog) || !wholeLog) return;
  walFrames_ = 0;
  // A log that only this begins is copied no more: the next change adds to it.
  restartingLog_ = true;
  const Status status = db_.restartLog();
  restartingLog_ = false;
  if (status) logWritten_ = false;
}

Status Library::checkpoint(bool complete) {
  if (!db_.isOpen() || readOnly_ || depth_ > 0) return Status::ok();
  settleLogCopy();
  bool wholeLog = false;
  Status status = db_.checkpoint(complete, wholeLog);
  if (!status) return status;
  if (wholeLog) walFrames_ = 0;
  return Status::ok();
}

std::filesystem::path Library::snapshotPath(const fs::path& dataFolder) {
  return dataFolder / "Snapshot" / "Library.ozk";
}

void Library::removeSnapshot(const fs::path& dataFolder) {
  // Only the snapshot's own files, never through a link, and the folder only
  // when nothing else is in it: whatever else lies there is not the library's.
  const fs::path snapshot = snapshotPath(dataFolder);
  std::error_code ec;
  if (!fs::is_directory(fs::symlink_status(snapshot.parent_path(), ec))) return;
  for (const char* suffix : {"", ".tmp", "-wal", "-shm", "-journal"}) {
    fs::path file = snapshot;
    file += suffix;
    const auto kind = fs::symlink_status(file, ec);
    if (fs::is_regular_file(kind) || fs::is_symlink(kind)) fs::remove(file, ec);
  }
  fs::remove(snapshot.parent_path(), ec);  // only when empty
}

Status Library::writeSnapshot() {
  if (!db_.isOpen()) return Status::error(HVServices::kErrGeneric, "The library is closed.");
  if (depth_ > 0)
    return Status::error(HVServices::kErrDatabaseBusy, "The library is in the middle of a change.");
  Status status = checkpoint(true);
  if (!status) return status;
  const fs::path target = snapshotPath(dataFolder_);
  std::error_code ec;
  // The snapshot is written only into a folder of its own inside the data
  // folder: never through a link, never in place of something that is not a file.
  const auto folderKind = fs::symlink_status(target.parent_path(), ec);
  const auto targetKind = fs::symlink_status(target, ec);
  if ((fs::exists(folderKind) && !fs::is_directory(folderKind)) ||
      (fs::exists(targetKind) && !fs::is_regular_file(targetKind)))
    return Status::error(HVServices::kErrWritePermission,
                         "The snapshot cannot be written into " + quotedName(dataFolder_) +
                             ": something else of its name is in its place.");
  ec.clear();
  if (!fs::exists(folderKind)) fs::create_directory(target.parent_path(), ec);
  if (ec)
    return Status::error(HVServices::kErrWritePermission,
                         "The snapshot folder in " + quotedName(dataFolder_) +
                             " cannot be made: " + ec.message() + ".");
  fs::path temp = target;
  temp += ".tmp";
  if (fs::exists(fs::symlink_status(temp, ec))) fs::remove(temp, ec);
  SqliteStatement st;
  status = db_.prepare("VACUUM INTO ?1", st);
  if (!status) return status;
  st.bindText(1, temp.string());
  status = st.run("write snapshot");
  if (!status) {
    fs::remove(temp, ec);
    return status;
  }
  fs::rename(temp, target, ec);
  if (ec) {
    fs::remove(temp, ec);
    return Status::error(HVServices::kErrWritePermission,
                         "The snapshot cannot be written: " + ec.message());
  }
  return Status::ok();
}

Status Library::integrityCheck(std::string& result) {
  result.clear();
  SqliteStatement st;
  Status status = db_.prepare("PRAGMA integrity_check", st);
  if (!status) return status;
  return st.each("integrity check", [&] {
    if (!result.empty()) result += '\n';
    result += st.columnText(0);
  });
}

namespace {

bool isLibraryIdProperty(std::int32_t id) {
  return id == Refloom::LibraryProperties::kLibraryId ||
         id == Refloom::LibraryProperties::kLibraryIdToo;
}

}  // namespace

Status Library::getProperty(std::int32_t id, std::string& value) {
  value.clear();
  if (isLibraryIdProperty(id)) {
    value = uuid_;
    return Status::ok();
  }
  Status status;
  SqliteStatement* st = statement("SELECT value FROM property WHERE id=?1", status);
  if (!st) return status;
  SqliteStatement::Scope scope(*st);
  st->bindInt(1, id);
  if (st->next(status, "read property")) {
    value = std::string(st->columnText(0));
    return Status::ok();
  }
  if (!status) return status;
  return Status::error(HVServices::kErrNoProperty,
                       "The library has no property " + std::to_string(id) + ".");
}

Status Library::setProperty(std::int32_t id, std::string_view value) {
  if (isLibraryIdProperty(id))
    return Status::error(HVServices::kErrDatabaseReadOnly, "The library's id cannot be changed.");
  return write([&]() -> Status {
    Status status;
    SqliteStatement* st = statement(
        "INSERT INTO property(id, value) VALUES(?1, ?2)"
        " ON CONFLICT(id) DO UPDATE SET value=excluded.value",
        status);
    if (!st) return status;
    SqliteStatement::Scope scope(*st);
    st->bindInt(1, id);
    st->bindText(2, value);
    return st->run("write property");
  });
}

Status Library::removeProperty(std::int32_t id) {
  if (isLibraryIdProperty(id))
    return Status::error(HVServices::kErrDatabaseReadOnly, "The library's id cannot be removed.");
  return write([&]() -> Status {
    Status status;
    SqliteStatement* st = statement("DELETE FROM property WHERE id=?1", status);
    if (!st) return status;
    SqliteStatement::Scope scope(*st);
    st->bindInt(1, id);
    return st->run("remove property");
  });
}

}  // namespace OZ::Store
