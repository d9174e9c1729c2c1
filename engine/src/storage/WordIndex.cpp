#include "engine/src/storage/WordIndex.h"

#include <sqlite3.h>

#include "engine/src/storage/Library.h"
#include "engine/src/storage/Schema.h"
#include "engine/src/storage/WordIndexBuild.h"

namespace OZ::Store {

Status WordIndex::suspendOnInsert() {
  return lib_.db().exec("DROP TRIGGER record_fts_ai");
}

Status WordIndex::resumeOnInsert() {
  return lib_.db().exec(Schema::ftsInsertTrigger());
}

Status WordIndex::markPending(RecNo first, RecNo last) {
  Status status;
  SqliteStatement* st = lib_.statement(
      "INSERT INTO fts_pending(recno) SELECT recno FROM record WHERE recno BETWEEN ?1 AND ?2",
      status);
  if (!st) return status;
  SqliteStatement::Scope scope(*st);
  st->bindInt(1, first);
  st->bindInt(2, last);
  return lib_.db().stepDone(*st, "list records for indexing");
}

Status WordIndex::indexRange(RecNo first, RecNo last) {
  bool built = false;
  Status status = WordIndexBuild::run(lib_, first, last, built);
  if (!status) return status;
  if (built) return markForMerge();
  return indexSerially(first, last);
}

Status WordIndex::indexRange(RecNo first, RecNo last, WordIndexBuild& streamed) {
  bool built = false;
  Status status = streamed.finish(built);
  if (!status) return status;
  if (built) return markForMerge();
  return indexSerially(first, last);
}

Status WordIndex::indexSerially(RecNo first, RecNo last) {
  Status status;
  SqliteStatement* st = lib_.statement("INSERT INTO record_fts(rowid," + Schema::indexedColumns() +
                                           ") SELECT recno," + Schema::indexedColumns() +
                                           " FROM record WHERE recno BETWEEN ?1 AND ?2",
                                       status);
  if (!st) return status;
  SqliteStatement::Scope scope(*st);
  st->bindInt(1, first);
  st->bindInt(2, last);
  status = lib_.db().stepDone(*st, "index records");
  if (!status) return status;
  return markForMerge();
}

Status WordIndex::markForMerge() {
  // A large pass leaves many index segments; the idle turns merge them a step
  // at a time, or the first small edit after it would merge them all at once.
  return lib_.db().exec(
      "INSERT INTO meta(key, value) VALUES('fts_merge', 1)"
      " ON CONFLICT(key) DO UPDATE SET value=1");
}

Status WordIndex::indexPending(std::size_t limit, std::size_t* indexed) {
  if (indexed) *indexed = 0;
  if (lib_.isReadOnly()) return Status::ok();
  // Most idle turns find nothing to do: find that out without a write.
  {
    Status st;
    SqliteStatement* any = lib_.statement("SELECT EXISTS(SELECT 1 FROM fts_pending)", st);
    if (!any) return st;
    SqliteStatement::Scope scope(*any);
    if (any->step() != SQLITE_ROW) return lib_.db().failure(SQLITE_ERROR, "index records");
    if (any->columnInt(0) == 0) return Status::ok();
  }
  std::size_t done = 0;
  Status status = lib_.write([&]() -> Status {
    Status st;
    SqliteStatement* count = lib_.statement(
        "SELECT count(*) FROM (SELECT 1 FROM fts_pending ORDER BY recno LIMIT ?1)", st);
    if (!count) return st;
    {
      SqliteStatement::Scope scope(*count);
      count->bindInt(1, static_cast<std::int64_t>(limit));
      if (count->step() != SQLITE_ROW) return lib_.db().failure(SQLITE_ERROR, "index records");
      done = static_cast<std::size_t>(count->columnInt(0));
    }
    if (done == 0) return Status::ok();
    SqliteStatement* add = lib_.statement(
        "INSERT INTO record_fts(rowid," + Schema::indexedColumns() + ") SELECT recno," +
            Schema::indexedColumns() +
            " FROM record WHERE recno IN (SELECT recno FROM fts_pending ORDER BY recno LIMIT ?1)",
        st);
    if (!add) return st;
    {
      SqliteStatement::Scope scope(*add);
      add->bindInt(1, static_cast<std::int64_t>(limit));
      st = lib_.db().stepDone(*add, "index records");
      if (!st) return st;
    }
    SqliteStatement* drop = lib_.statement(
        "DELETE FROM fts_pending WHERE recno IN (SELECT recno FROM fts_pending ORDER BY recno "
        "LIMIT ?1)",
        st);
    if (!drop) return st;
    {
      SqliteStatement::Scope scope(*drop);
      drop->bindInt(1, static_cast<std::int64_t>(limit));
      st = lib_.db().stepDone(*drop, "index records");
      if (!st) return st;
    }
    // Indexing in slices leaves many index segments; merging them afterwards
    // keeps later edits fast.
    return lib_.db().exec(
        "INSERT INTO meta(key, value) VALUES('fts_merge', 1)"
        " ON CONFLICT(key) DO UPDATE SET value=1");
  });
  if (status && indexed) *indexed = done;
  return status;
}

Status WordIndex::mergeStep(bool& more) {
  more = false;
  if (lib_.isReadOnly()) return Status::ok();
  Status status;
  SqliteStatement* flag =
      lib_.statement("SELECT value FROM meta WHERE key='fts_merge' AND value=1", status);
  if (!flag) return status;
  {
    SqliteStatement::Scope scope(*flag);
    const int rc = flag->step();
    if (rc == SQLITE_DONE) return Status::ok();
    if (rc != SQLITE_ROW) return lib_.db().failure(rc, "merge index");
  }
  return lib_.write([&]() -> Status {
    const int before = sqlite3_total_changes(lib_.db().handle());
    Status st = lib_.db().exec("INSERT INTO record_fts(record_fts, rank) VALUES('merge', -100)");
    if (!st) return st;
    // Fewer than two changes: there was nothing left to merge.
    more = sqlite3_total_changes(lib_.db().handle()) - before >= 2;
    if (!more) return lib_.db().exec("UPDATE meta SET value=0 WHERE key='fts_merge'");
    return Status::ok();
  });
}

Status WordIndex::pendingCount(std::int64_t& out) {
  out = 0;
  Status status;
  SqliteStatement* st = lib_.statement("SELECT count(*) FROM fts_pending", status);
  if (!st) return status;
  SqliteStatement::Scope scope(*st);
  const int rc = st->step();
  if (rc != SQLITE_ROW) return lib_.db().failure(rc, "count records to index");
  out = st->columnInt(0);
  return Status::ok();
}

}  // namespace OZ::Store
