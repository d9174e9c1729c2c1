#include "engine/src/storage/SqliteConnection.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "engine/src/storage/LogBufferVfs.h"
#include "pf/Interruption.h"

namespace OZ::Store {

namespace {

// A path as the path of a "file:" address: every byte but the unreserved ones
// and "/" escaped, so that no character of a file name can add a parameter.
std::string uriPath(const std::string& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(path.size() * 3);
  for (unsigned char c : path) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '/' || c == '-' || c == '.' || c == '_' || c == '~';
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
  return out;
}

// Whether a file of that suffix lies beside the library; when that cannot be
// told, it counts as there.
bool sideFileExists(const std::filesystem::path& path, const char* suffix) {
  const std::string side = path.string() + suffix;
  struct stat st {};
  if (::lstat(side.c_str(), &st) == 0) return true;
  return errno != ENOENT && errno != ENOTDIR;
}

// A write-ahead log or a rollback journal beside the library: its pages are part
// of what the library holds, and another connection may be using them.
bool logBeside(const std::filesystem::path& path) {
  return sideFileExists(path, "-wal") || sideFileExists(path, "-journal");
}

// Every few thousand steps of a statement: a quit or cancel asked for meanwhile
// stops it, so no statement can hold the program however long it would run.
int interruptWhenAsked(void*) {
  return pf::Interruption::requested() ? 1 : 0;
}

// A library file is outside input: nothing in it may act beyond its own rows.
// Defensive mode refuses writes to the schema and other ways to corrupt the
// file by SQL; an untrusted schema may not call functions with side effects or
// virtual tables that are not harmless (until trustSchema(), after the schema
// was checked).
void hardenConnection(sqlite3* db) {
  int on = 0;
  sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, &on);
  sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, &on);
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, &on);
  sqlite3_progress_handler(db, 4000, &interruptWhenAsked, nullptr);
}

// Process-wide settings, which SQLite takes only before its first use: the
// engine's first library opens after the library that holds this is loaded.
// SQLite's count of the memory it uses takes a global lock at every
// allocation and free; the engine never reads it, so it is off.
const bool kSqliteConfigured = [] {
  sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
  return true;
}();

int refuseUnknownSchema(void* names, int action, const char* name, const char*,
                        const char* database, const char*) {
  switch (action) {
    case SQLITE_CREATE_TABLE:
    case SQLITE_CREATE_INDEX:
    case SQLITE_CREATE_TRIGGER:
    case SQLITE_CREATE_VIEW:
    case SQLITE_CREATE_VTABLE:
      break;
    default:
      return SQLITE_OK;
  }
  if (!database || std::string_view(database) != "main" || !name) return SQLITE_OK;
  return static_cast<const std::set<std::string>*>(names)->contains(name) ? SQLITE_OK : SQLITE_DENY;
}

bool anyoneMayWrite(const std::filesystem::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) != 0 || (st.st_mode & 0222) != 0;
}

}  // namespace

SqliteConnection::~SqliteConnection() {
  close();
}

Status SqliteConnection::open(const std::filesystem::path& path, bool readOnly, bool create) {
  // A file that nobody may write cannot change while it is open: it is read as it
  // is, so that no log files are left beside it. On a volume mounted read-only
  // there is no room for them either: SQLite's shared-memory file cannot be made;
  // nor on a full one, where no writer can make its log to change the file.
  if (readOnly && !create &&
      (!anyoneMayWrite(path) || onReadOnlyVolume(path) || onFullVolume(path)) && !logBeside(path))
    return openImmutable(path);
  return openPlain(path, readOnly, create);
}

bool SqliteConnection::onReadOnlyVolume(const std::filesystem::path& path) {
  struct statvfs info {};
  return ::statvfs(path.c_str(), &info) == 0 && (info.f_flag & ST_RDONLY) != 0;
}

bool SqliteConnection::onFullVolume(const std::filesystem::path& path) {
  // SQLite's shared-memory file takes 32 KiB at the least; a reader finding less
  // than this could not open the library the ordinary way.
  constexpr unsigned long long kRoomToRead = 1024 * 1024;
  struct statvfs info {};
  return ::statvfs(path.c_str(), &info) == 0 &&
         static_cast<unsigned long long>(info.f_bavail) * info.f_frsize < kRoomToRead;
}

Status SqliteConnection::openToInspect(const std::filesystem::path& path) {
  return logBeside(path) ? openPlain(path, true, false) : openImmutable(path);
}

Status SqliteConnection::openPlain(const std::filesystem::path& path, bool readOnly, bool create) {
  close();
  int flags = readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
  if (create && !readOnly) flags |= SQLITE_OPEN_CREATE;
  // No shared cache, no URI tricks: a path is only a path.
  flags |= SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
  const int rc = sqlite3_open_v2(path.c_str(), &db_, flags, logBufferVfs());
  if (rc != SQLITE_OK) {
    Status status = failure(rc, "open " + path.string());
    close();
    return status;
  }
  // A row of a record is made in a buffer of its own, freed at the statement's end: in
  // the connection's own slots, rather than the process's heap, whose lock a large
  // import's many threads share.
  (void)sqlite3_db_config(db_, SQLITE_DBCONFIG_LOOKASIDE, nullptr, 4096, 256);
  sqlite3_busy_timeout(db_, kBusyMillis);
  sqlite3_extended_result_codes(db_, 1);
  hardenConnection(db_);
  return Status::ok();
}

Status SqliteConnection::openImmutable(const std::filesystem::path& path) {
  close();
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  if (ec)
    return Status::error(HVServices::kErrNoProperty,
                         "The path " + path.string() + " cannot be resolved.");
  // The only parameter of the address is ours: the path is escaped.
  const std::string uri = "file://" + uriPath(absolute.string()) + "?immutable=1";
  const int flags =
      SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
  const int rc = sqlite3_open_v2(uri.c_str(), &db_, flags, logBufferVfs());
  if (rc != SQLITE_OK) {
    Status status = failure(rc, "open " + path.string());
    close();
    return status;
  }
  sqlite3_extended_result_codes(db_, 1);
  hardenConnection(db_);
  return Status::ok();
}

Status SqliteConnection::openTemporary(bool inMemory) {
  close();
  const int rc = sqlite3_open_v2(inMemory ? ":memory:" : "", &db_,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc != SQLITE_OK) {
    Status status = failure(rc, "open a temporary database");
    close();
    return status;
  }
  return Status::ok();
}

SqliteConnection::StShadowWrites::StShadowWrites(SqliteConnection& db) : db_(db.handle()) {
  sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, -1, &was_);
  sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 0, nullptr);
}

SqliteConnection::StShadowWrites::~StShadowWrites() {
  sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, was_, nullptr);
}

void SqliteConnection::trustSchema() {
  if (db_) sqlite3_db_config(db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 1, nullptr);
}

void SqliteConnection::limitSchemaTo(const std::set<std::string>* names) {
  if (!db_) return;
  cache_.clear();  // setting an authorizer expires what was prepared
  sqlite3_set_authorizer(db_, names ? &refuseUnknownSchema : nullptr,
                         const_cast<std::set<std::string>*>(names));
}

void SqliteConnection::close() {
  letHeldReadsGo();
  cache_.clear();
  if (db_) {
    sqlite3_close_v2(db_);
    db_ = nullptr;
  }
}

Status SqliteConnection::exec(std::string_view sql) {
  if (!db_) return Status::error(HVServices::kErrGeneric, "The library is closed.");
  const std::string text(sql);
  if (holdsReads() && writes(text)) letHeldReadsGo();
  char* err = nullptr;
  const int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &err);
  if (rc != SQLITE_OK) {
    std::string message = err ? err : sqlite3_errstr(rc);
    sqlite3_free(err);
    if (sqliteDiskFull(db_, rc)) return diskFull();
    return Status::error(codeFor(rc), "Database error: " + message);
  }
  return Status::ok();
}

Status SqliteConnection::execCached(const std::string& sql) {
  Status status;
  SqliteStatement* st = cached(sql, status);
  if (!st) return status;
  SqliteStatement::Scope scope(*st);
  return st->run("");
}

SqliteStatement* SqliteConnection::cached(const std::string& sql, Status& status) {
  auto it = cache_.find(sql);
  if (it != cache_.end()) return it->second.get();
  auto st = std::make_unique<SqliteStatement>();
  status = prepare(sql, *st);
  if (!status) return nullptr;
  SqliteStatement* raw = st.get();
  cache_.emplace(sql, std::move(st));
  return raw;
}

Status SqliteConnection::prepare(std::string_view sql, SqliteStatement& out) {
  if (!db_) return Status::error(HVServices::kErrGeneric, "The library is closed.");
  sqlite3_stmt* stmt = nullptr;
  const int rc = sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()),
                                    SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
  if (rc != SQLITE_OK) return failure(rc, "prepare");
  out = SqliteStatement(db_, stmt, this);
  return Status::ok();
}

void SqliteConnection::dropCachedStatements() {
  cache_.clear();
}

std::int16_t SqliteConnection::codeFor(int rc) {
  switch (rc & 0xFF) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE:
      return HVServices::kNoError;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return HVServices::kErrDatabaseBusy;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
      return HVServices::kErrDatabaseDamaged;
    case SQLITE_READONLY:
      return HVServices::kErrDatabaseReadOnly;
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_AUTH:
      return HVServices::kErrFileAccessDenied;
    case SQLITE_NOMEM:
      return HVServices::kErrMemory;
    case SQLITE_INTERRUPT:
      return HVServices::kErrCancelled;
    case SQLITE_FULL:
      return HVServices::kErrDiskFull;
    default:
      return HVServices::kErrDatabase;
  }
}

const char* SqliteConnection::libraryVersion() {
  return sqlite3_sourceid();
}

Status SqliteConnection::diskFull() {
  return Status::error(HVServices::kErrDiskFull,
                       "The disk that holds the library is full, so nothing more can be written "
                       "to it. Make room on the disk, then try again.");
}

std::string SqliteConnection::errorMessage() const {
  return db_ ? sqlite3_errmsg(db_) : "";
}

std::int64_t SqliteConnection::changes() const {
  return sqlite3_changes64(db_);
}

std::int64_t SqliteConnection::totalChanges() const {
  return sqlite3_total_changes64(db_);
}

std::int64_t SqliteConnection::lastInsertId() const {
  return sqlite3_last_insert_rowid(db_);
}

bool SqliteConnection::inTransaction() const {
  return db_ && !sqlite3_get_autocommit(db_);
}

bool SqliteConnection::inWriteTransaction() const {
  return db_ && sqlite3_txn_state(db_, "main") == SQLITE_TXN_WRITE;
}

Status SqliteConnection::checkpoint(bool complete, bool& wholeLog) {
  wholeLog = false;
  letHeldReadsGo();
  int log = 0, copied = 0;
  const int rc = sqlite3_wal_checkpoint_v2(
      db_, nullptr, complete ? SQLITE_CHECKPOINT_TRUNCATE : SQLITE_CHECKPOINT_PASSIVE, &log,
      &copied);
  if (rc != SQLITE_OK) return failure(rc, "checkpoint");
  // A library without a log (not in WAL mode) answers -1 for both.
  wholeLog = log >= 0 && log == copied;
  return Status::ok();
}

Status SqliteConnection::journalMode(std::string_view wanted, std::string& now) {
  now.clear();
  SqliteStatement st;
  Status status = prepare("PRAGMA journal_mode=" + std::string(wanted), st);
  if (status && st.next(status, "change the journal")) now = std::string(st.columnText(0));
  return status;
}

Status SqliteConnection::restartLog() {
  if (!db_ || inTransaction()) return Status::ok();
  letHeldReadsGo();
  // Another connection's write goes first: it begins the log itself.
  sqlite3_busy_timeout(db_, 0);
  int rc = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  sqlite3_busy_timeout(db_, kBusyMillis);
  if ((rc & 0xff) == SQLITE_BUSY) return Status::ok();
  if (rc != SQLITE_OK) return failure(rc, "begin the log");
  // Writing the user version it has rewrites the file's first page, which
  // no reader takes for a change of the schema or of the library's data.
  std::int64_t version = 0;
  SqliteStatement st;
  Status status = prepare("PRAGMA user_version", st);
  if (status) status = st.one("begin the log", version);
  if (status) status = exec("PRAGMA user_version=" + std::to_string(version));
  if (status) status = exec("COMMIT");
  if (!status && inTransaction()) (void)exec("ROLLBACK");
  return status;
}

void SqliteConnection::checkpointAside(const std::filesystem::path& path) {
  // A connection finds the log only once it has read the file.
  sqlite3* side = nullptr;
  if (sqlite3_open_v2(path.c_str(), &side, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) ==
          SQLITE_OK &&
      sqlite3_exec(side, "PRAGMA schema_version", nullptr, nullptr, nullptr) == SQLITE_OK)
    (void)sqlite3_wal_checkpoint_v2(side, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  sqlite3_close(side);
}

void SqliteConnection::onLogCommit(LogCommitFn fn, void* context) {
  if (!db_) return;
  logCommit_ = fn;
  logCommitContext_ = context;
  sqlite3_wal_hook(
      db_,
      [](void* self, sqlite3*, const char*, int frames) {
        const auto* db = static_cast<const SqliteConnection*>(self);
        db->logCommit_(db->logCommitContext_, frames);
        return SQLITE_OK;
      },
      this);
}

void SqliteConnection::hold(HeldRead& read) {
  if (std::find(held_.begin(), held_.end(), &read) == held_.end()) held_.push_back(&read);
}

void SqliteConnection::release(HeldRead& read) {
  std::erase(held_, &read);
}

void SqliteConnection::letHeldReadsGo() {
  // Each lets go through release(), which shortens the list.
  while (!held_.empty()) {
    HeldRead* read = held_.back();
    held_.pop_back();
    read->letGo();
  }
}

bool SqliteConnection::writes(const std::string& sql) const {
  const char* at = sql.c_str();
  while (at && *at) {
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db_, at, -1, &stmt, &tail) != SQLITE_OK) return true;
    const bool write = stmt && !sqlite3_stmt_readonly(stmt);
    sqlite3_finalize(stmt);
    if (write) return true;
    at = tail;
  }
  return false;
}

Status SqliteConnection::failure(int rc, std::string_view what) const {
  return sqliteFailure(db_, rc, what);
}

}  // namespace OZ::Store
