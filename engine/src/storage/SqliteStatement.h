#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "engine/src/storage/Status.h"

struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_value;

namespace OZ::Store {

class SqliteConnection;

// One prepared statement. Binding indexes start at 1, column indexes at 0.
//
// Stepping answers "a row, or done", and turns SQLite's errors into the
// engine's Status: `next` for a row at a time, `run` for a statement without
// rows, `each` over every row, `one` for a single value. `what` names the work
// in the message of a failure ("Database error (what): ...").
class SqliteStatement {
 public:
  SqliteStatement() = default;
  SqliteStatement(sqlite3* db, sqlite3_stmt* stmt, SqliteConnection* connection = nullptr);
  ~SqliteStatement();
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;
  SqliteStatement(SqliteStatement&& other) noexcept;
  SqliteStatement& operator=(SqliteStatement&& other) noexcept;

  bool valid() const { return stmt_ != nullptr; }

  void bindInt(int index, std::int64_t value);
  void bindText(int index, std::string_view value);  // copied by SQLite
  // Not copied: the text must stay as it is until the statement is reset.
  void bindTextInPlace(int index, std::string_view value);
  void bindBlob(int index, std::string_view value);
  void bindNull(int index);
  // Hands `value` to an SQL function of ours that asks for a pointer of that
  // type (sqlite3_value_pointer); SQL itself can neither make nor read one.
  void bindPointer(int index, void* value, const char* type);
  // The value of column `col` of the row `from` stands on, as it is (its type
  // too), from a statement of any connection.
  void bindColumn(int index, const SqliteStatement& from, int col);

  // A copy of a column's value as it is (its type too), which outlives the row and may
  // go to another thread: bindValue binds it as bindColumn binds the column, but in
  // place: the value must outlive the step that uses it.
  class Value {
   public:
    Value() = default;
    ~Value();
    Value(Value&& other) noexcept;
    Value& operator=(Value&& other) noexcept;
    Value(const Value&) = delete;
    Value& operator=(const Value&) = delete;
    // The bytes of its text or blob; 0 for another type.
    std::size_t size() const;
    std::int64_t integer() const;

   private:
    friend class SqliteStatement;
    sqlite3_value* value_ = nullptr;
  };
  // False, with the value NULL, when memory ran out.
  [[nodiscard]] bool columnValue(int col, Value& out) const;
  void bindValue(int index, const Value& value);

  // One step: true with a row to read; false when the rows are done, or on a
  // failure, which `status` then holds (it is left as it was otherwise).
  [[nodiscard]] bool next(Status& status, std::string_view what);
  // Runs a statement for what it does rather than for rows: to its end, or to
  // its first row, which is no failure either.
  Status run(std::string_view what);
  // Calls `row()` for each row, reading it through this statement. `row` may
  // return nothing, a bool (false stops at that row, which is no failure) or a
  // Status (a failure stops and is the answer).
  template <class F>
  Status each(std::string_view what, F&& row);
  // The first column of the first row, for a statement that gives one value (a
  // count, a maximum); without a row `value` stays as it was.
  Status one(std::string_view what, std::int64_t& value);
  Status one(std::string_view what, std::string& value);

  // Why the last step failed, for the few callers that answer a cause apart;
  // kNone after a row or the end.
  enum class Failure { kNone, kBusy, kFull, kForeignKey, kOther };
  Failure lastFailure() const;

  void reset();  // also clears bindings

  std::int64_t columnInt(int col) const;
  std::string_view columnText(int col) const;  // valid until the next step or reset
  std::string_view columnBlob(int col) const;
  bool columnIsNull(int col) const;
  int columnCount() const;

  // Resets the statement when the scope ends, so no read stays open.
  class Scope {
   public:
    explicit Scope(SqliteStatement& st) : st_(st) {}
    ~Scope() { st_.reset(); }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    SqliteStatement& st_;
  };

 private:
  // Before a statement that writes: the connection lets go of the reads it holds open.
  void beforeStep();

  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
  SqliteConnection* connection_ = nullptr;  // the one that prepared it, when known
  bool writes_ = false;                     // not read-only: it writes or begins a write
  int rc_ = 0;                              // of the last step
};

template <class F>
Status SqliteStatement::each(std::string_view what, F&& row) {
  using Answer = std::invoke_result_t<F&>;
  Status status;
  while (next(status, what)) {
    if constexpr (std::is_void_v<Answer>) {
      row();
    } else if constexpr (std::is_same_v<Answer, bool>) {
      if (!row()) break;
    } else {
      static_assert(std::is_same_v<Answer, Status>, "a row answers nothing, a bool or a Status");
      status = row();
      if (!status) break;
    }
  }
  return status;
}

// Status for an SQLite result code, with the connection's message when there is
// one; a full disk says so, whatever step of SQLite's found it.
Status sqliteFailure(sqlite3* db, int rc, std::string_view what);
bool sqliteDiskFull(sqlite3* db, int rc);

}  // namespace OZ::Store
