/*
 * Wraps a prepared SQLite statement: values are bound, a step runs it, columns are read from the
 * row it stands on, and reset readies it for new bindings. Each step goes through beforeStep first
 * and leaves its result code in rc_, which lastFailure sorts afterwards. A failed step becomes a
 * Status through sqliteFailure, which checks for a full disk before it words a general message.
 * The stepping methods do not reset, so an unfinished read stays open until reset or destruction.
 */
#include "engine/src/storage/SqliteStatement.h"

#include <sqlite3.h>

#include <cerrno>
#include <utility>

#include "engine/src/storage/SqliteConnection.h"

namespace OZ::Store {

// Whether the statement writes is asked once, as that is fixed when it is prepared; a null stmt
// counts as not writing.
SqliteStatement::SqliteStatement(sqlite3* db, sqlite3_stmt* stmt, SqliteConnection* connection)
    : db_(db),
      stmt_(stmt),
      connection_(connection),
      writes_(stmt && !sqlite3_stmt_readonly(stmt)) {}

SqliteStatement::~SqliteStatement() {
  if (stmt_) sqlite3_finalize(stmt_);
}

SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)),
      stmt_(std::exchange(other.stmt_, nullptr)),
      connection_(std::exchange(other.connection_, nullptr)),
      writes_(std::exchange(other.writes_, false)),
      rc_(std::exchange(other.rc_, 0)) {}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept {
  if (this != &other) {
    // The old statement is finalized before its handle is overwritten, or it would leak.
    if (stmt_) sqlite3_finalize(stmt_);
    db_ = std::exchange(other.db_, nullptr);
    stmt_ = std::exchange(other.stmt_, nullptr);
    connection_ = std::exchange(other.connection_, nullptr);
    writes_ = std::exchange(other.writes_, false);
    rc_ = std::exchange(other.rc_, 0);
  }
  return *this;
}

void SqliteStatement::bindInt(int index, std::int64_t value) {
  sqlite3_bind_int64(stmt_, index, value);
}

void SqliteStatement::bindText(int index, std::string_view value) {
  sqlite3_bind_text64(stmt_, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

void SqliteStatement::bindTextInPlace(int index, std::string_view value) {
  sqlite3_bind_text64(stmt_, index, value.data(), value.size(), SQLITE_STATIC, SQLITE_UTF8);
}

void SqliteStatement::bindBlob(int index, std::string_view value) {
  sqlite3_bind_blob64(stmt_, index, value.data(), value.size(), SQLITE_TRANSIENT);
}

void SqliteStatement::bindNull(int index) {
  sqlite3_bind_null(stmt_, index);
}

// No destructor is passed, so the pointee stays the caller's and must live as long as the
// statement may use it.
void SqliteStatement::bindPointer(int index, void* value, const char* type) {
  sqlite3_bind_pointer(stmt_, index, value, type, nullptr);
}

void SqliteStatement::bindColumn(int index, const SqliteStatement& from, int col) {
  sqlite3_bind_value(stmt_, index, sqlite3_column_value(from.stmt_, col));
}

SqliteStatement::Value::~Value() {
  sqlite3_value_free(value_);
}

SqliteStatement::Value::Value(Value&& other) noexcept
    : value_(std::exchange(other.value_, nullptr)) {}

SqliteStatement::Value& SqliteStatement::Value::operator=(Value&& other) noexcept {
  if (this != &other) {
    sqlite3_value_free(value_);
    value_ = std::exchange(other.value_, nullptr);
  }
  return *this;
}

std::size_t SqliteStatement::Value::size() const {
  if (!value_) return 0;
  // The type is checked first because asking a number for its bytes would turn it into text: 1234
  // would answer 4 instead of 0.
  const int type = sqlite3_value_type(value_);
  return type == SQLITE_TEXT || type == SQLITE_BLOB
             ? static_cast<std::size_t>(sqlite3_value_bytes(value_))
             : 0;
}

std::int64_t SqliteStatement::Value::integer() const {
  return value_ ? sqlite3_value_int64(value_) : 0;
}

bool SqliteStatement::columnValue(int col, Value& out) const {
  // Frees what `out` held, so a failed copy leaves it empty. A NULL column still gives a value
  // object, and so returns true.
  out = Value();
  out.value_ = sqlite3_value_dup(sqlite3_column_value(stmt_, col));
  return out.value_ != nullptr;
}

void SqliteStatement::bindValue(int index, const Value& value) {
  sqlite3_value* v = value.value_;
  // An empty Value has no object to ask for a type, so it takes the NULL path.
  switch (v ? sqlite3_value_type(v) : SQLITE_NULL) {
    case SQLITE_INTEGER:
      sqlite3_bind_int64(stmt_, index, sqlite3_value_int64(v));
      break;
    case SQLITE_FLOAT:
      sqlite3_bind_double(stmt_, index, sqlite3_value_double(v));
      break;
    case SQLITE_TEXT:
      sqlite3_bind_text(stmt_, index, reinterpret_cast<const char*>(sqlite3_value_text(v)),
                        sqlite3_value_bytes(v), SQLITE_STATIC);
      break;
    case SQLITE_BLOB:
      // A blob of no bytes has no pointer: bound so, it would be NULL.
      if (sqlite3_value_bytes(v) == 0)
        sqlite3_bind_zeroblob(stmt_, index, 0);
      else
        sqlite3_bind_blob(stmt_, index, sqlite3_value_blob(v), sqlite3_value_bytes(v),
                          SQLITE_STATIC);
      break;
    default:
      sqlite3_bind_null(stmt_, index);
  }
}

void SqliteStatement::beforeStep() {
  if (writes_ && connection_ && connection_->holdsReads()) connection_->letHeldReadsGo();
}

bool SqliteStatement::next(Status& status, std::string_view what) {
  beforeStep();
  rc_ = sqlite3_step(stmt_);
  if (rc_ == SQLITE_ROW) return true;
  // The connection's message describes its latest call, so the Status is built before anything
  // else uses the connection.
  if (rc_ != SQLITE_DONE) status = sqliteFailure(db_, rc_, what);
  return false;
}

Status SqliteStatement::run(std::string_view what) {
  beforeStep();
  // A single step: a statement that gives rows is left standing on its first one until it is
  // reset.
  rc_ = sqlite3_step(stmt_);
  if (rc_ != SQLITE_DONE && rc_ != SQLITE_ROW) return sqliteFailure(db_, rc_, what);
  return Status::ok();
}

Status SqliteStatement::one(std::string_view what, std::int64_t& value) {
  Status status;
  if (next(status, what)) value = columnInt(0);
  return status;
}

Status SqliteStatement::one(std::string_view what, std::string& value) {
  Status status;
  // The view from columnText is copied into `value`, so the answer outlives the next step or
  // reset.
  if (next(status, what)) value = columnText(0);
  return status;
}

SqliteStatement::Failure SqliteStatement::lastFailure() const {
  if (rc_ == SQLITE_ROW || rc_ == SQLITE_DONE || rc_ == SQLITE_OK) return Failure::kNone;
  // Compared whole, before the mask below: 787 & 0xFF is 19, the plain constraint code, which
  // cannot tell a foreign key from a unique index.
  if (rc_ == SQLITE_CONSTRAINT_FOREIGNKEY) return Failure::kForeignKey;
  // The low byte is the primary code, so extended codes join their family: SQLITE_BUSY_SNAPSHOT,
  // 517, gives 5, SQLITE_BUSY.
  switch (rc_ & 0xFF) {
    case SQLITE_BUSY:
      return Failure::kBusy;
    case SQLITE_FULL:
      return Failure::kFull;
    default:
      return Failure::kOther;
  }
}

void SqliteStatement::reset() {
  if (!stmt_) return;
  sqlite3_reset(stmt_);
  // sqlite3_reset keeps the bindings, so they are cleared separately, which also drops pointers to
  // text bound in place. rc_ is kept, so lastFailure still answers after a reset.
  sqlite3_clear_bindings(stmt_);
}

std::int64_t SqliteStatement::columnInt(int col) const {
  return sqlite3_column_int64(stmt_, col);
}

std::string_view SqliteStatement::columnText(int col) const {
  // Fetched before its length, since the fetch may convert the value and the byte count must be
  // that of the converted text. NULL gives an empty view; columnIsNull tells it from empty text.
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
  if (!p) return {};
  return {p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, col))};
}

std::string_view SqliteStatement::columnBlob(int col) const {
  const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt_, col));
  if (!p) return {};
  return {p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, col))};
}

bool SqliteStatement::columnIsNull(int col) const {
  return sqlite3_column_type(stmt_, col) == SQLITE_NULL;
}

int SqliteStatement::columnCount() const {
  return sqlite3_column_count(stmt_);
}

bool sqliteDiskFull(sqlite3* db, int rc) {
  if ((rc & 0xFF) == SQLITE_FULL) return true;
  // A write or a growth of the shared memory that found no room comes back as an
  // I/O error; the system's own code tells it.
  if ((rc & 0xFF) != SQLITE_IOERR || !db) return false;
  // A failed write, 778, masks to 10, SQLITE_IOERR, and gets this far. A used-up quota counts as a
  // full disk too.
  const int err = sqlite3_system_errno(db);
  return err == ENOSPC || err == EDQUOT;
}

Status sqliteFailure(sqlite3* db, int rc, std::string_view what) {
  if (sqliteDiskFull(db, rc)) return SqliteConnection::diskFull();
  std::string message = "Database error";
  if (!what.empty()) {
    message += " (";
    message += what;
    message += ")";
  }
  message += ": ";
  // Without a connection only the generic text for the code is available.
  message += db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  return Status::error(SqliteConnection::codeFor(rc), std::move(message));
}

}  // namespace OZ::Store
