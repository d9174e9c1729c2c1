#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace OZ::Store {

// One prepared statement. Binding indexes start at 1, column indexes at 0.
class SqliteStatement {
 public:
  SqliteStatement() = default;
  SqliteStatement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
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

  // SQLITE_ROW, SQLITE_DONE or an error code.
  [[nodiscard]] int step();
  void reset();  // also clears bindings

  std::int64_t columnInt(int col) const;
  std::string_view columnText(int col) const;  // valid until the next step or reset
  std::string_view columnBlob(int col) const;
  bool columnIsNull(int col) const;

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
  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
};

}  // namespace OZ::Store
