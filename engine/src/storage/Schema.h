#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "engine/src/storage/FieldIds.h"
#include "engine/src/storage/SqliteConnection.h"
#include "engine/src/storage/Status.h"

namespace OZ::Store {

// The tables of a library file and the steps that bring an older file up to date.
// A new library is made by running every step from an empty file, so creating
// and upgrading share one path.
class Schema {
 public:
  static constexpr int kCurrentVersion = 6;
  // A library from this version on is read as it is when it cannot be
  // upgraded: the later steps only add what the engine keeps to be quicker.
  static constexpr int kOldestReadable = 2;
  // Stored in the SQLite header: tells our files from any other database.
  static constexpr std::int32_t kApplicationId = 0x4F5A4B4C;

  // Makes the tables of a new library at `version` inside the caller's
  // transaction (older versions only for upgrade tests).
  static Status create(SqliteConnection& db, const std::string& uuid, std::int64_t now,
                       int version = kCurrentVersion);
  // Runs the steps from `from` to `to` inside the caller's transaction.
  static Status upgrade(SqliteConnection& db, int from, int to);
  // Whether the file's tables, indexes, triggers and views are exactly those a
  // library of `version` has, by name and SQL. Anything else (a trigger or view
  // someone added, a table changed) answers kErrDatabaseDamaged: such a file is rebuilt by
  // recovering its records, never run.
  static Status verify(SqliteConnection& db, int version);
  // The names of every table, index, trigger and view of a current library.
  static const std::set<std::string>& knownNames();
  // 0 for a file that has no meta table yet.
  static Status readVersion(SqliteConnection& db, int& version);

  static std::string columnName(FieldId id) { return "f" + std::to_string(id); }
  // "f3,f4,...,f72": the field columns in slot order.
  static const std::string& fieldColumns();
  // The columns of the word index, in order.
  static const std::string& indexedColumns();
  // The trigger that indexes each new record. A bulk import lifts it for the
  // length of its transaction and lists its records in fts_pending instead; the
  // idle turn indexes them a slice at a time. The other index triggers leave
  // pending records alone, so the index never holds a record twice.
  static const std::string& ftsInsertTrigger();
  // The text the word index holds for the row `row` (an alias or "old"), for
  // its 'delete': the current columns, but for a stale record the old text
  // kept of each field changed since it was indexed. `kept` names the fields
  // that may have old text kept (every field when null).
  static std::string indexedWordsOf(const std::string& row, const std::vector<FieldId>* kept);

 private:
  static Status initialiseMeta(SqliteConnection& db, const std::string& uuid, std::int64_t now);
};

}  // namespace OZ::Store
