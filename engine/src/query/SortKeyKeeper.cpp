#include "engine/src/query/SortKeyKeeper.h"

#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <utility>

#include "engine/src/query/SortKeyBlock.h"
#include "engine/src/storage/Library.h"
#include "engine/src/storage/SqliteStatement.h"

namespace OZ::Query {

namespace {

using Store::RecNo;
using Store::Status;

std::map<const Store::Library*, std::unique_ptr<SortKeyKeeper>>& keepers() {
  static auto* map = new std::map<const Store::Library*, std::unique_ptr<SortKeyKeeper>>();
  return *map;
}

// Adds keys to a run's kept value: the run's other keys stay; a damaged value
// is simply replaced.
Status storeKeyRun(Store::Library& library, Store::FieldId field, std::int64_t run,
                   std::vector<SortKeyBlock::Entry>& entries) {
  Status status;
  std::string kept;
  {
    Store::SqliteStatement* st =
        library.statement("SELECT keys FROM sort_key_block WHERE field_id=?1 AND block=?2", status);
    if (!st) return status;
    Store::SqliteStatement::Scope scope(*st);
    st->bindInt(1, field);
    st->bindInt(2, run);
    const int rc = st->step();
    if (rc == SQLITE_ROW)
      kept = std::string(st->columnBlob(0));
    else if (rc != SQLITE_DONE)
      return library.db().failure(rc, "read sort keys");
  }
  std::vector<SortKeyBlock::Entry> old;
  if (!kept.empty() && SortKeyBlock::decode(kept, old)) {
    std::vector<SortKeyBlock::Entry> merged;
    merged.reserve(old.size() + entries.size());
    std::size_t i = 0;
    for (const SortKeyBlock::Entry& entry : entries) {
      while (i < old.size() && old[i].first < entry.first)
        merged.push_back(old[i++]);
      if (i < old.size() && old[i].first == entry.first) ++i;
      merged.push_back(entry);
    }
    merged.insert(merged.end(), old.begin() + static_cast<std::ptrdiff_t>(i), old.end());
    entries = std::move(merged);
  }
  Store::SqliteStatement* st = library.statement(
      "INSERT INTO sort_key_block(field_id, block, keys) VALUES(?1, ?2, ?3)"
      " ON CONFLICT(field_id, block) DO UPDATE SET keys=excluded.keys",
      status);
  if (!st) return status;
  Store::SqliteStatement::Scope scope(*st);
  st->bindInt(1, field);
  st->bindInt(2, run);
  st->bindBlob(3, SortKeyBlock::encode(entries));
  const int rc = st->step();
  return rc == SQLITE_DONE ? Status::ok() : library.db().failure(rc, "store sort keys");
}

// The end of the run of keys that starts at `first`: same field, same run.
const SortKeyKeeper::Key* runEnd(const SortKeyKeeper::Key* first, const SortKeyKeeper::Key* end) {
  const std::int64_t run = SortKeyBlock::blockOf(first->recno);
  const SortKeyKeeper::Key* at = first + 1;
  while (at < end && at->field == first->field && SortKeyBlock::blockOf(at->recno) == run)
    ++at;
  return at;
}

}  // namespace

Status SortKeyKeeper::store(Store::Library& library, const std::vector<Store::FieldId>& fields,
                            const Key* begin, const Key* end) {
  Status status;
  Store::SqliteStatement* row = library.statement(
      "INSERT OR IGNORE INTO sort_key(field_id, recno, key) VALUES(?1, ?2, ?3)", status);
  if (!row) return status;
  std::vector<SortKeyBlock::Entry> entries;
  for (const Key* first = begin; first < end;) {
    if (first->recno == kDropped) {
      ++first;
      continue;
    }
    const Key* last = runEnd(first, end);
    const Store::FieldId field = fields[first->field];
    if (static_cast<std::size_t>(last - first) >= kRunFrom) {
      const std::int64_t run = SortKeyBlock::blockOf(first->recno);
      entries.clear();
      for (const Key* k = first; k < last; ++k)
        entries.emplace_back(static_cast<unsigned>(k->recno - SortKeyBlock::firstOf(run)), k->key);
      status = storeKeyRun(library, field, run, entries);
      if (!status) return status;
    } else {
      for (const Key* k = first; k < last; ++k) {
        Store::SqliteStatement::Scope scope(*row);
        row->bindInt(1, field);
        row->bindInt(2, k->recno);
        row->bindBlob(3, k->key);
        const int rc = row->step();
        if (rc != SQLITE_DONE) return library.db().failure(rc, "store sort keys");
      }
    }
    first = last;
  }
  return Status::ok();
}

void SortKeyKeeper::hold(Store::Library& library, std::vector<Store::FieldId> fields, Keys keys,
                         Owners owners, std::int64_t generation, std::string version) {
  // The library's own changes are told to this keeper; those of another
  // program only count up the stored generation.
  const std::int64_t foreign = generation - library.generation();
  auto& map = keepers();
  auto it = map.find(&library);
  if (it == map.end()) {
    it = map.emplace(&library, std::make_unique<SortKeyKeeper>()).first;
    library.addListener(it->second.get());
    library.addIdleWorker(it->second.get());
  }
  it->second->batches_.push_back(
      Batch{std::move(fields), std::move(keys), std::move(owners), foreign, std::move(version), 0});
}

bool SortKeyKeeper::holds(const Store::Library& library) {
  auto it = keepers().find(&library);
  return it != keepers().end() && !it->second->batches_.empty();
}

bool SortKeyKeeper::idleStep(Store::Library& library) {
  if (batches_.empty()) return false;
  if (library.inTransaction() || !sqlite3_get_autocommit(library.db().handle())) return true;
  Batch& batch = batches_.front();
  // The keys still fit the library only if nothing changed since their texts
  // were read and the kept keys are of the same collator.
  bool current = false;
  if (library.db().exec("BEGIN IMMEDIATE")) {
    {
      Store::SqliteStatement st;
      if (library.db().prepare("SELECT (SELECT value FROM meta WHERE key='generation'),"
                               " (SELECT value FROM meta WHERE key='sort_key_version')",
                               st) &&
          st.step() == SQLITE_ROW)
        current = st.columnInt(0) - library.generation() == batch.foreign &&
                  st.columnText(1) == batch.version;
    }
    Status status;
    if (current) {
      // A slice that ends where a run ends: a run is kept as one value.
      const Key* begin = batch.keys.data() + batch.next;
      const Key* end = batch.keys.data() + batch.keys.size();
      const Key* last = begin;
      while (last < end && static_cast<std::size_t>(last - begin) < kSlice)
        last = runEnd(last, end);
      status = store(library, batch.fields, begin, last);
      if (status) status = library.db().exec("COMMIT");
      if (status) batch.next = static_cast<std::size_t>(last - batch.keys.data());
    }
    if (!current || !status) {
      (void)library.db().exec("ROLLBACK");
      // Keys that cannot be kept now are made again by the next sort.
      current = false;
    }
  }
  if (!current || batch.next >= batch.keys.size()) batches_.pop_front();
  return !batches_.empty();
}

void SortKeyKeeper::onChanges(Store::Library& library,
                              const std::vector<Store::ChangeNotice>& notices) {
  for (const Store::ChangeNotice& notice : notices) {
    using Kind = Store::ChangeNotice::Kind;
    if (notice.kind == Kind::RecordChanged || notice.kind == Kind::RecordDeleted) {
      // The record's texts may differ from those its held keys were made of.
      for (Batch& batch : batches_)
        for (std::size_t f = 0; f < batch.fields.size(); ++f) {
          const auto at =
              std::lower_bound(batch.keys.begin() + static_cast<std::ptrdiff_t>(batch.next),
                               batch.keys.end(), std::make_pair(f, notice.recno),
                               [](const Key& k, const std::pair<std::size_t, RecNo>& v) {
                                 return k.field != v.first ? k.field < v.first : k.recno < v.second;
                               });
          if (at != batch.keys.end() && at->field == f && at->recno == notice.recno)
            at->recno = kDropped;
        }
    }
    if (notice.kind == Store::ChangeNotice::Kind::DatabaseClosed) {
      library.removeListener(this);
      library.removeIdleWorker(this);
      keepers().erase(&library);  // destroys this object: nothing may follow
      return;
    }
  }
}

}  // namespace OZ::Query
