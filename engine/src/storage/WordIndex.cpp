#include "engine/src/storage/WordIndex.h"

#include <algorithm>
#include <chrono>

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
  return st->run("list records for indexing");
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
  // Segments a large pass left wait for the idle turns to merge them a step at a time;
  // the index's crisis merge, run as this insert's words are written, would merge them
  // all at once instead, in hundreds of megabytes. A failure rolls the setting back too.
  status = lib_.db().exec("INSERT INTO record_fts(record_fts, rank) VALUES('crisismerge', 1999)");
  if (!status) return status;
  {
    SqliteStatement::Scope scope(*st);
    st->bindInt(1, first);
    st->bindInt(2, last);
    status = st->run("index records");
    if (!status) return status;
  }
  status = lib_.db().exec("INSERT INTO record_fts(record_fts, rank) VALUES('crisismerge', 16)");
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
    std::int64_t waiting = 0;
    st = any->one("index records", waiting);
    if (!st || waiting == 0) return st;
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
      std::int64_t slice = 0;
      st = count->one("index records", slice);
      if (!st) return st;
      done = static_cast<std::size_t>(slice);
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
      st = add->run("index records");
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
      st = drop->run("index records");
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
    if (!flag->next(status, "merge index")) return status;
  }
  // Steps until the turn's share of time is spent. After each step the index trims every
  // segment it reads from, a cost that grows with the number of segments (hundreds after a
  // large import), so steps write as many pages as the time allows: the number grows while
  // steps take little of the turn and shrinks when one takes much of it. A step ends only
  // between words, so one that meets a word found in most records writes all of its list.
  using Clock = std::chrono::steady_clock;
  constexpr auto kTurnBudget = std::chrono::milliseconds(25);
  const auto start = Clock::now();
  return lib_.write([&]() -> Status {
    Status st;
    SqliteStatement* merge =
        lib_.statement("INSERT INTO record_fts(record_fts, rank) VALUES('merge', ?1)", st);
    if (!merge) return st;
    Clock::duration last{};
    do {
      const auto stepStart = Clock::now();
      const std::int64_t before = lib_.db().totalChanges();
      {
        SqliteStatement::Scope scope(*merge);
        // Negative: every segment is merged into one, whatever its level.
        merge->bindInt(1, -mergePages_);
        st = merge->run("merge index");
        if (!st) return st;
      }
      // Fewer than two changes: there was nothing left to merge.
      more = lib_.db().totalChanges() - before >= 2;
      last = Clock::now() - stepStart;
      if (last < kTurnBudget / 2)
        mergePages_ = std::min(mergePages_ * 2, kMostMergePages);
      else if (last > kTurnBudget)
        mergePages_ = std::max(mergePages_ / 2, kFewestMergePages);
    } while (more && Clock::now() - start + last < kTurnBudget);
    if (!more) return lib_.db().exec("UPDATE meta SET value=0 WHERE key='fts_merge'");
    return Status::ok();
  });
}

namespace {

// Record numbers as the JSON array that json_each reads.
std::string staleRecordArray(const std::vector<RecNo>& recnos) {
  std::string text = "[";
  for (RecNo recno : recnos) {
    if (text.size() > 1) text += ',';
    text += std::to_string(recno);
  }
  return text + "]";
}

}  // namespace

Status WordIndex::markStale(const std::vector<RecNo>& recnos) {
  if (recnos.empty()) return Status::ok();
  Status status;
  SqliteStatement* st = lib_.statement(
      "INSERT OR IGNORE INTO fts_stale(recno) SELECT value FROM json_each(?1)"
      " WHERE value NOT IN (SELECT recno FROM fts_pending)",
      status);
  if (!st) return status;
  SqliteStatement::Scope scope(*st);
  st->bindText(1, staleRecordArray(recnos));
  return st->run("list records for indexing again");
}

Status WordIndex::markStale(RecNo recno) {
  Status status;
  SqliteStatement* st = lib_.statement(
      "INSERT OR IGNORE INTO fts_stale(recno) SELECT ?1"
      " WHERE NOT EXISTS (SELECT 1 FROM fts_pending WHERE recno=?1)",
      status);
  if (!st) return status;
  SqliteStatement::Scope scope(*st);
  st->bindInt(1, recno);
  return st->run("list a record for indexing again");
}

Status WordIndex::refreshStale(std::size_t limit, std::size_t* refreshed) {
  if (refreshed) *refreshed = 0;
  if (lib_.isReadOnly() || limit == 0) return Status::ok();
  // Most idle turns find nothing to do: find that out without a write.
  {
    Status st;
    SqliteStatement* any = lib_.statement("SELECT EXISTS(SELECT 1 FROM fts_stale)", st);
    if (!any) return st;
    SqliteStatement::Scope scope(*any);
    std::int64_t waiting = 0;
    st = any->one("index records again", waiting);
    if (!st || waiting == 0) return st;
  }
  std::size_t done = 0;
  Status status;
  status = lib_.write([&]() -> Status {
    Status st;
    std::vector<RecNo> recnos;
    SqliteStatement* list =
        lib_.statement("SELECT recno FROM fts_stale ORDER BY recno LIMIT ?1", st);
    if (!list) return st;
    {
      SqliteStatement::Scope scope(*list);
      list->bindInt(1, static_cast<std::int64_t>(limit));
      st = list->each("index records again", [&] { recnos.push_back(list->columnInt(0)); });
      if (!st) return st;
    }
    done = recnos.size();
    if (recnos.empty()) return Status::ok();
    const std::string listed = staleRecordArray(recnos);
    // The fields whose old text was kept: only those are looked up.
    std::vector<FieldId> kept;
    SqliteStatement* fields = lib_.statement(
        "SELECT DISTINCT field_id FROM fts_stale_text WHERE recno IN"
        " (SELECT value FROM json_each(?1)) ORDER BY field_id",
        st);
    if (!fields) return st;
    {
      SqliteStatement::Scope scope(*fields);
      fields->bindText(1, listed);
      st = fields->each("index records again",
                        [&] { kept.push_back(static_cast<FieldId>(fields->columnInt(0))); });
      if (!st) return st;
    }
    const std::string& columns = Schema::indexedColumns();
    const std::string chosen =
        " FROM record r WHERE r.recno IN (SELECT value FROM json_each(?1))"
        " AND r.recno NOT IN (SELECT recno FROM fts_pending)";
    for (const std::string& sql :
         {"INSERT INTO record_fts(record_fts,rowid," + columns + ") SELECT 'delete',r.recno," +
              Schema::indexedWordsOf("r", &kept) + chosen,
          "INSERT INTO record_fts(rowid," + columns + ") SELECT r.recno," + columns + chosen,
          std::string(
              "DELETE FROM fts_stale_text WHERE recno IN (SELECT value FROM json_each(?1))"),
          std::string("DELETE FROM fts_stale WHERE recno IN (SELECT value FROM json_each(?1))")}) {
      SqliteStatement* step = lib_.statement(sql, st);
      if (!step) return st;
      SqliteStatement::Scope scope(*step);
      step->bindText(1, listed);
      st = step->run("index records again");
      if (!st) return st;
    }
    // The idle merge makes the whole index one segment again, which after a
    // few edits would rewrite a large library's index for little: only a
    // large run (a batch edit's, taken a full slice at a time) asks for it.
    if (recnos.size() < std::min(limit, kDeferFrom)) return Status::ok();
    return markForMerge();
  });
  if (status && refreshed) *refreshed = done;
  return status;
}

Status WordIndex::staleCount(std::int64_t& out) {
  out = 0;
  Status status;
  SqliteStatement* st = lib_.statement("SELECT count(*) FROM fts_stale", status);
  if (!st) return status;
  SqliteStatement::Scope scope(*st);
  return st->one("count records to index again", out);
}

Status WordIndex::pendingCount(std::int64_t& out) {
  out = 0;
  Status status;
  SqliteStatement* st = lib_.statement("SELECT count(*) FROM fts_pending", status);
  if (!st) return status;
  SqliteStatement::Scope scope(*st);
  return st->one("count records to index", out);
}

}  // namespace OZ::Store
