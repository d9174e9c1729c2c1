#include "engine/src/query/SortKeyKeeper.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <utility>

#include "engine/src/query/SortKeyBlock.h"
#include "engine/src/query/SortKeyMaker.h"
#include "engine/src/storage/Library.h"
#include "engine/src/storage/Schema.h"
#include "engine/src/storage/SqliteStatement.h"
#include "pf/HeapPages.h"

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
    if (st->next(status, "read sort keys")) kept = std::string(st->columnBlob(0));
    if (!status) return status;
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
  return st->run("store sort keys");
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
    if (first->dropped) {
      ++first;
      continue;
    }
    const Key* last = runEnd(first, end);
    const Store::FieldId field = fields[first->field];
    if (static_cast<std::size_t>(last - first) >= kRunFrom) {
      const std::int64_t run = SortKeyBlock::blockOf(first->recno);
      entries.clear();
      for (const Key* k = first; k < last; ++k)
        if (!k->dropped)
          entries.emplace_back(static_cast<unsigned>(k->recno - SortKeyBlock::firstOf(run)),
                               k->key);
      status = storeKeyRun(library, field, run, entries);
      if (!status) return status;
    } else {
      for (const Key* k = first; k < last; ++k) {
        if (k->dropped) continue;
        Store::SqliteStatement::Scope scope(*row);
        row->bindInt(1, field);
        row->bindInt(2, k->recno);
        row->bindBlob(3, k->key);
        status = row->run("store sort keys");
        if (!status) return status;
      }
    }
    first = last;
  }
  return Status::ok();
}

SortKeyKeeper& SortKeyKeeper::of(Store::Library& library) {
  auto& map = keepers();
  auto it = map.find(&library);
  if (it == map.end()) {
    it = map.emplace(&library, std::make_unique<SortKeyKeeper>()).first;
    library.addListener(it->second.get());
    library.addIdleWorker(it->second.get());
  }
  return *it->second;
}

void SortKeyKeeper::hold(Store::Library& library, std::vector<Store::FieldId> fields, Keys keys,
                         Owners owners, std::int64_t generation, std::string version) {
  // The library's own changes are told to this keeper; those of another
  // program only count up the stored generation.
  Batch batch;
  batch.fields = std::move(fields);
  batch.keys = std::move(keys);
  batch.owners = std::move(owners);
  batch.foreign = generation - library.generation();
  batch.version = std::move(version);
  of(library).batches_.push_back(std::move(batch));
}

void SortKeyKeeper::holdToMake(Store::Library& library, std::vector<Store::FieldId> fields,
                               Records records, std::unique_ptr<SortKeyMaker> maker) {
  if (records.empty() || !maker) return;
  Batch batch;
  batch.fields = std::move(fields);
  batch.version = maker->version();
  batch.toMake = std::move(records);
  batch.maker = std::move(maker);
  of(library).batches_.push_back(std::move(batch));
}

Status SortKeyKeeper::makeSlice(Store::Library& library, Batch& batch, Storing& storing) {
  const Records& records = batch.toMake;
  const std::size_t begin = batch.next;
  std::size_t end = std::min(records.size(), begin + kMakeSlice);
  // A slice that ends where a run ends: a run is kept as one value.
  while (end < records.size() &&
         SortKeyBlock::blockOf(records[end]) == SortKeyBlock::blockOf(records[end - 1]))
    ++end;
  std::string columns;
  for (Store::FieldId field : batch.fields)
    columns += "," + Store::Schema::columnName(field);
  Store::SqliteStatement st;
  Status status = library.db().prepare(
      "SELECT recno" + columns + " FROM record WHERE recno BETWEEN ?1 AND ?2", st);
  if (!status) return status;
  st.bindInt(1, records[begin]);
  st.bindInt(2, records[end - 1]);
  // Each field's keys one after the other, then kept in order of field.
  std::vector<std::string> made(batch.fields.size());
  std::vector<std::pair<RecNo, std::size_t>> ends;  // a record and where its keys end
  std::size_t at = begin;
  const auto begun = std::chrono::steady_clock::now();
  const auto deadline = library.idleDeadline();
  status = st.each("read records to sort", [&] {
    const RecNo recno = st.columnInt(0);
    while (at < end && records[at] < recno)
      ++at;
    if (at == end) return false;
    if (records[at] != recno) return true;
    // Long fields or a busy machine make keys slowly: the slice ends at a run's end once
    // its time is up, or once storing the keys made would take the library's idle turn
    // past its deadline, and the next turn goes on from there.
    if (at > begin &&
        SortKeyBlock::blockOf(records[at]) != SortKeyBlock::blockOf(records[at - 1])) {
      const auto now = std::chrono::steady_clock::now();
      const auto keys = static_cast<std::int64_t>(ends.size());
      if (now - begun >= makeTime_ || now + storing.pace.cost() * keys >= deadline) {
        end = at;
        return false;
      }
    }
    for (std::size_t f = 0; f < batch.fields.size(); ++f) {
      batch.maker->appendUtf8Key(st.columnText(1 + static_cast<int>(f)), made[f]);
      ends.emplace_back(recno, made[f].size());
    }
    return true;
  });
  if (!status) return status;
  Keys keys;
  keys.reserve(ends.size());
  const std::size_t fields = batch.fields.size();
  for (std::size_t f = 0; f < fields; ++f) {
    std::size_t from = 0;
    for (std::size_t i = f; i < ends.size(); i += fields) {
      keys.push_back(Key{static_cast<std::uint32_t>(f), false, ends[i].first,
                         std::string_view(made[f]).substr(from, ends[i].second - from)});
      from = ends[i].second;
    }
  }
  storing.began = std::chrono::steady_clock::now();
  storing.keys = keys.size();
  status = store(library, batch.fields, keys.data(), keys.data() + keys.size());
  if (status) batch.next = end;
  return status;
}

bool SortKeyKeeper::holds(const Store::Library& library) {
  auto it = keepers().find(&library);
  return it != keepers().end() && !it->second->batches_.empty();
}

bool SortKeyKeeper::idleStep(Store::Library& library) {
  if (batches_.empty()) {
    // The keys of a large first sort were held in blocks the heap keeps once freed: given
    // back in a turn of its own, tens of megabytes at a million records.
    if (!trimDue_) return false;
    trimDue_ = false;
    pf::trimFreedHeap();
    return false;
  }
  if (library.inTransaction() || library.db().inTransaction()) return true;
  Batch& batch = batches_.front();
  // Held keys still fit the library only if nothing changed since their
  // texts were read; any are kept only under the collator they were made by.
  bool current = false;
  std::size_t done = 0;
  if (library.db().exec("BEGIN IMMEDIATE")) {
    {
      Store::SqliteStatement st;
      Status unread;  // unread counts as changed
      if (library.db().prepare("SELECT (SELECT value FROM meta WHERE key='generation'),"
                               " (SELECT value FROM meta WHERE key='sort_key_version')",
                               st) &&
          st.next(unread, "read the library's generation"))
        current = (batch.maker || st.columnInt(0) - library.generation() == batch.foreign) &&
                  st.columnText(1) == batch.version;
    }
    Status status;
    storing_.keys = 0;
    if (current && batch.maker) {
      status = makeSlice(library, batch, storing_);
      if (status) status = library.db().exec("COMMIT");
      done = batch.toMake.size();
    } else if (current) {
      // A slice that ends where a run ends (a run is kept as one value), of as many keys
      // as fit in the library's idle turn, one run at least.
      const Key* begin = batch.keys.data() + batch.next;
      const Key* end = batch.keys.data() + batch.keys.size();
      const Key* last = begin;
      const std::size_t most = storing_.pace.units(library.idleTimeLeft(), 1, kSlice);
      while (last < end && (last == begin || static_cast<std::size_t>(last - begin) < most))
        last = runEnd(last, end);
      storing_.began = std::chrono::steady_clock::now();
      storing_.keys = static_cast<std::size_t>(last - begin);
      status = store(library, batch.fields, begin, last);
      if (status) status = library.db().exec("COMMIT");
      if (status) batch.next = static_cast<std::size_t>(last - batch.keys.data());
      done = batch.keys.size();
    }
    // What a key stored cost, its share of the commit included.
    if (status && storing_.keys > 0)
      storing_.pace.took(storing_.keys, std::chrono::steady_clock::now() - storing_.began);
    if (!current || !status) {
      (void)library.db().exec("ROLLBACK");
      // Keys that cannot be kept now are made again by the next sort.
      current = false;
    }
  }
  if (!current || batch.next >= done) {
    batches_.pop_front();
    trimDue_ = trimDue_ || batches_.empty();
  }
  return !batches_.empty() || trimDue_;
}

void SortKeyKeeper::onChanges(Store::Library& library,
                              const std::vector<Store::ChangeNotice>& notices) {
  for (const Store::ChangeNotice& notice : notices) {
    using Kind = Store::ChangeNotice::Kind;
    if (notice.kind == Kind::RecordChanged || notice.kind == Kind::RecordDeleted) {
      // The record's texts may differ from those its held keys were made of.
      for (Batch& batch : batches_)
        for (std::size_t f = 0; !batch.maker && f < batch.fields.size(); ++f) {
          const auto at =
              std::lower_bound(batch.keys.begin() + static_cast<std::ptrdiff_t>(batch.next),
                               batch.keys.end(), std::make_pair(f, notice.recno),
                               [](const Key& k, const std::pair<std::size_t, RecNo>& v) {
                                 return k.field != v.first ? k.field < v.first : k.recno < v.second;
                               });
          if (at != batch.keys.end() && at->field == f && at->recno == notice.recno)
            at->dropped = true;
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
