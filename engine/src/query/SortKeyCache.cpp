#include "query/SortKeyCache.h"

#include <sqlite3.h>

#include <algorithm>
#include <functional>

#include "query/SortKeyMaker.h"
#include "storage/Library.h"
#include "storage/Schema.h"
#include "storage/SqliteStatement.h"
#include "storage/TextCodec.h"

namespace OZ::Query {

namespace {

using Store::RecNo;
using Store::Status;

// Reading every key of a field beats looking them up one by one once the
// list is a good part of the library.
bool wholeField(std::size_t wanted, std::int64_t tableSize) {
  return static_cast<std::int64_t>(wanted) * 8 >= std::max<std::int64_t>(tableSize, 64);
}

std::int64_t tableSize(Store::Library& library) {
  Store::SqliteStatement st;
  if (!library.db().prepare("SELECT coalesce(max(recno), 0) FROM record", st)) return 0;
  return st.step() == SQLITE_ROW ? st.columnInt(0) : 0;
}

std::string metaValue(Store::Library& library, const char* key) {
  Store::SqliteStatement st;
  if (!library.db().prepare("SELECT value FROM meta WHERE key=?1", st)) return {};
  st.bindText(1, key);
  return st.step() == SQLITE_ROW ? std::string(st.columnText(0)) : std::string();
}

// Runs `work` in a transaction of its own unless one is open. The cache is
// not library data: the library's change count stays as it is.
Status inTransaction(Store::Library& library, const std::function<Status()>& work) {
  const bool own = !library.inTransaction() && sqlite3_get_autocommit(library.db().handle());
  if (own) {
    Status status = library.db().exec("BEGIN IMMEDIATE");
    if (!status) return status;
  }
  Status status = work();
  if (own) {
    if (status) status = library.db().exec("COMMIT");
    if (!status) (void)library.db().exec("ROLLBACK");
  }
  return status;
}

}  // namespace

SortKeyCache::SortKeyCache(Store::Library& library, const SortKeyMaker& maker)
    : library_(library), maker_(maker) {}

Status SortKeyCache::prepare() {
  if (prepared_) return Status::ok();
  prepared_ = true;
  storing_ = false;
  if (library_.isReadOnly()) return Status::ok();
  if (metaValue(library_, "sort_key_version") == maker_.version()) {
    storing_ = true;
    return Status::ok();
  }
  // Keys of another locale or collator: drop them all and start again.
  Status status = inTransaction(library_, [&]() -> Status {
    Status s = library_.db().exec("DELETE FROM sort_key");
    if (!s) return s;
    Store::SqliteStatement st;
    s = library_.db().prepare(
        "INSERT INTO meta(key, value) VALUES('sort_locale', ?1), ('sort_key_version', ?2)"
        " ON CONFLICT(key) DO UPDATE SET value=excluded.value",
        st);
    if (!s) return s;
    st.bindText(1, maker_.localeId());
    st.bindText(2, maker_.version());
    const int rc = st.step();
    return rc == SQLITE_DONE ? Status::ok() : library_.db().failure(rc, "note the sort locale");
  });
  // Without a usable cache the keys are simply made each time.
  storing_ = status.isOk();
  return Status::ok();
}

Status SortKeyCache::readStored(Store::FieldId field, const std::vector<RecNo>& recnos,
                                std::unordered_map<RecNo, std::string>& found) {
  if (!storing_) return Status::ok();
  if (wholeField(recnos.size(), tableSize(library_))) {
    Status status;
    Store::SqliteStatement* st =
        library_.statement("SELECT recno, key FROM sort_key WHERE field_id=?1", status);
    if (!st) return status;
    Store::SqliteStatement::Scope scope(*st);
    st->bindInt(1, field);
    found.reserve(recnos.size());
    int rc;
    while ((rc = st->step()) == SQLITE_ROW)
      found.emplace(st->columnInt(0), std::string(st->columnBlob(1)));
    if (rc != SQLITE_DONE) return library_.db().failure(rc, "read sort keys");
    return Status::ok();
  }
  Status status;
  Store::SqliteStatement* st =
      library_.statement("SELECT key FROM sort_key WHERE field_id=?1 AND recno=?2", status);
  if (!st) return status;
  for (RecNo recno : recnos) {
    Store::SqliteStatement::Scope scope(*st);
    st->bindInt(1, field);
    st->bindInt(2, recno);
    const int rc = st->step();
    if (rc == SQLITE_ROW)
      found.emplace(recno, std::string(st->columnBlob(0)));
    else if (rc != SQLITE_DONE)
      return library_.db().failure(rc, "read sort keys");
  }
  return Status::ok();
}

Status SortKeyCache::makeMissing(Store::FieldId field, const std::vector<RecNo>& missing,
                                 std::unordered_map<RecNo, std::string>& found) {
  if (missing.empty()) return Status::ok();
  const std::string column = Store::Schema::columnName(field);
  std::vector<std::pair<RecNo, std::string>> made;
  made.reserve(missing.size());
  auto make = [&](RecNo recno, std::string_view text) {
    std::string key = text.empty() ? std::string() : maker_.textKey(Store::TextCodec::toWide(text));
    made.emplace_back(recno, key);
    found.emplace(recno, std::move(key));
  };
  if (wholeField(missing.size(), tableSize(library_))) {
    std::vector<RecNo> sorted = missing;
    std::sort(sorted.begin(), sorted.end());
    Store::SqliteStatement st;
    Status status = library_.db().prepare("SELECT recno, " + column + " FROM record", st);
    if (!status) return status;
    int rc;
    while ((rc = st.step()) == SQLITE_ROW) {
      const RecNo recno = st.columnInt(0);
      if (std::binary_search(sorted.begin(), sorted.end(), recno)) make(recno, st.columnText(1));
    }
    if (rc != SQLITE_DONE) return library_.db().failure(rc, "read records to sort");
  } else {
    Store::SqliteStatement st;
    Status status = library_.db().prepare("SELECT " + column + " FROM record WHERE recno=?1", st);
    if (!status) return status;
    for (RecNo recno : missing) {
      Store::SqliteStatement::Scope scope(st);
      st.bindInt(1, recno);
      const int rc = st.step();
      if (rc == SQLITE_ROW)
        make(recno, st.columnText(0));
      else if (rc != SQLITE_DONE)
        return library_.db().failure(rc, "read records to sort");
    }
  }
  made_ += made.size();
  if (!storing_ || made.empty()) return Status::ok();
  Status stored = inTransaction(library_, [&]() -> Status {
    Status status;
    Store::SqliteStatement* st = library_.statement(
        "INSERT OR REPLACE INTO sort_key(field_id, recno, key) VALUES(?1, ?2, ?3)", status);
    if (!st) return status;
    for (const auto& [recno, key] : made) {
      Store::SqliteStatement::Scope scope(*st);
      st->bindInt(1, field);
      st->bindInt(2, recno);
      st->bindBlob(3, key);
      const int rc = st->step();
      if (rc != SQLITE_DONE) return library_.db().failure(rc, "store sort keys");
    }
    return Status::ok();
  });
  // Keys that cannot be kept (a full disk, a lock) are made again next time.
  (void)stored;
  return Status::ok();
}

Status SortKeyCache::keys(Store::FieldId field, const std::vector<RecNo>& recnos,
                          std::vector<std::string>& out) {
  out.clear();
  if (!Store::Fields::isStored(field))
    return Status::error(Store::Code::kBadIndex,
                         "Field " + std::to_string(field) + " has no text to sort by.");
  Status status = prepare();
  if (!status) return status;
  std::unordered_map<RecNo, std::string> found;
  status = readStored(field, recnos, found);
  if (!status) return status;
  std::vector<RecNo> missing;
  for (RecNo recno : recnos)
    if (found.find(recno) == found.end()) missing.push_back(recno);
  status = makeMissing(field, missing, found);
  if (!status) return status;
  out.reserve(recnos.size());
  for (RecNo recno : recnos) {
    auto it = found.find(recno);
    out.push_back(it == found.end() ? std::string() : it->second);
  }
  return Status::ok();
}

}  // namespace OZ::Query
