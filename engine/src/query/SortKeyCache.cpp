#include "engine/src/query/SortKeyCache.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <unordered_map>

#include "engine/src/query/SortKeyBatch.h"
#include "engine/src/query/SortKeyBlock.h"
#include "engine/src/query/SortKeyKeeper.h"
#include "engine/src/query/SortKeyMaker.h"
#include "engine/src/storage/Library.h"
#include "engine/src/storage/Schema.h"
#include "engine/src/storage/SqliteConnection.h"
#include "engine/src/storage/SqliteStatement.h"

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
  std::int64_t size = 0;
  (void)st.one("count records", size);
  return size;
}

std::string metaValue(Store::Library& library, const char* key) {
  Store::SqliteStatement st;
  if (!library.db().prepare("SELECT value FROM meta WHERE key=?1", st)) return {};
  st.bindText(1, key);
  std::string value;
  (void)st.one("read the library's settings", value);
  return value;
}

// Runs `work` in a transaction of its own unless one is open. The cache is
// not library data: the library's change count stays as it is.
Status inTransaction(Store::Library& library, const std::function<Status()>& work) {
  const bool own = !library.inTransaction() && !library.db().inTransaction();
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

// Runs `work`, which reads and may then keep keys, in one transaction of its
// own unless one is open: the keys are kept only if nothing changed the
// records since they were read. Keys that are not kept are no failure.
Status readThenKeep(Store::Library& library, const std::function<Status()>& work) {
  const bool own = !library.inTransaction() && !library.db().inTransaction();
  if (own) {
    Status status = library.db().exec("BEGIN");
    if (!status) return status;
  }
  Status status = work();
  if (own && (!status || !library.db().exec("COMMIT")) && library.db().inTransaction())
    (void)library.db().exec("ROLLBACK");
  return status;
}

// Runs `work` all or nothing, inside whatever transaction is open.
Status allOrNothing(Store::Library& library, const std::function<Status()>& work) {
  Status status = library.db().exec("SAVEPOINT oz_sort_keys");
  if (!status) return status;
  status = work();
  if (status) return library.db().exec("RELEASE oz_sort_keys");
  (void)library.db().exec("ROLLBACK TO oz_sort_keys; RELEASE oz_sort_keys");
  return status;
}

using Made = SortKeyCache::Made;
using MadeList = SortKeyCache::MadeList;

// The keys made, in the order they are kept in: by field, then by record number.
SortKeyKeeper::Keys keysToKeep(const std::vector<RecNo>& recnos, MadeList& made,
                               const std::vector<SortKeyColumn*>& outs) {
  auto before = [&](const Made& a, const Made& b) {
    if (a.field != b.field) return a.field < b.field;
    return recnos[a.at] < recnos[b.at];
  };
  if (!std::is_sorted(made.begin(), made.end(), before))
    std::sort(made.begin(), made.end(), before);
  SortKeyKeeper::Keys keys;
  keys.reserve(made.size());
  for (const Made& m : made)
    keys.push_back(SortKeyKeeper::Key{static_cast<std::uint32_t>(m.field), false, recnos[m.at],
                                      outs[m.field]->at(m.at)});
  return keys;
}

// The library's generation as its connection sees it: every change the
// engine commits counts it up.
bool generationOf(Store::SqliteConnection& db, std::int64_t& out) {
  Store::SqliteStatement st;
  Status status;
  if (!db.prepare("SELECT value FROM meta WHERE key='generation'", st) ||
      !st.next(status, "read the library's generation"))
    return false;
  out = st.columnInt(0);
  return true;
}

// How many threads read the keys of so many records at once, each of them
// `perThread` records at least: a thread's connection and memory pay off only
// for many.
unsigned readingThreads(std::size_t records, std::size_t perThread) {
  const std::size_t wanted =
      std::max<std::size_t>(1, records / std::max<std::size_t>(1, perThread));
  return static_cast<unsigned>(std::min<std::size_t>(
      {wanted, SortKeyCache::kMaxScanThreads, std::max(1u, std::thread::hardware_concurrency())}));
}

// The first block of a thread's keys: large enough to be mapped with large pages.
std::size_t threadBlock(std::size_t records, unsigned threads) {
  return std::clamp<std::size_t>(records / threads * 32, SortMemory<char>::kMapFrom,
                                 SortKeyColumn::kBlockBytes);
}

// Runs work(thread, connection, task) for the tasks 0..count-1 on a few
// threads, this one among them, each with a connection of its own that reads
// the library as it was at `generation`. False when any connection or task
// failed.
using ConnectionWork = std::function<bool(unsigned, Store::SqliteConnection&, std::size_t)>;
bool onConnections(Store::Library& library, std::int64_t generation, unsigned threads,
                   std::size_t count, const ConnectionWork& work) {
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  auto run = [&](unsigned thread) {
    try {
      Store::SqliteConnection db;
      std::int64_t seen = -1;
      // A small page cache: each page is read once.
      if (!db.open(library.path(), true, false) || !db.exec("PRAGMA cache_size=64; BEGIN") ||
          !generationOf(db, seen) || seen != generation) {
        failed = true;
        return;
      }
      for (std::size_t task; !failed && (task = next++) < count;)
        if (!work(thread, db, task)) failed = true;
    } catch (...) {
      failed = true;
    }
  };
  std::vector<std::thread> helpers;
  try {
    for (unsigned i = 1; i < threads; ++i)
      helpers.emplace_back(run, i);
  } catch (const std::system_error&) {
    // Fewer threads than hoped: those started and this one do it all.
  }
  run(0);
  for (std::thread& helper : helpers)
    helper.join();
  return !failed;
}

// The keys a thread made of short texts, by text, in a few slots: years,
// numbers and types repeat from record to record, and a key found here is
// neither made nor kept again.
class ShortTextKeys {
 public:
  static constexpr std::size_t kLongest = 16;

  struct Made {
    std::string_view key;
    bool whole;
  };
  // The key made of the text, if it is here.
  const Made* find(std::string_view text) const {
    if (text.size() > kLongest || slots_.empty()) return nullptr;
    const Slot& slot = slots_[slotOf(text)];
    // An empty view may carry no pointer at all, which memcmp must not be given.
    if (slot.length != text.size() ||
        (!text.empty() && std::memcmp(slot.text, text.data(), text.size()) != 0))
      return nullptr;
    return &slot.made;
  }
  // Notes the key made of a text, in place of whatever its slot held.
  void note(std::string_view text, std::string_view key, bool whole) {
    if (text.size() > kLongest) return;
    if (slots_.empty()) slots_.resize(kSlots);
    Slot& slot = slots_[slotOf(text)];
    slot.length = text.size();
    if (!text.empty()) std::memcpy(slot.text, text.data(), text.size());
    slot.made = Made{key, whole};
  }

 private:
  static constexpr std::size_t kSlots = 1024;
  struct Slot {
    std::size_t length = kLongest + 1;  // none
    char text[kLongest];
    Made made;
  };
  static std::size_t slotOf(std::string_view text) {
    std::uint32_t hash = 2166136261u;
    for (char c : text)
      hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    return (hash ^ (hash >> 16)) & (kSlots - 1);
  }
  std::vector<Slot> slots_;
};

// Frees bytes of SortMemory.
struct FreeSortBytes {
  std::size_t size;
  void operator()(char* p) const { SortMemory<char>().deallocate(p, size); }
};

// Ranges of record numbers from `lowest` to `highest` in whole runs, many
// per thread, so that the threads finish close together: one may start late
// or be slowed by others.
std::vector<std::pair<RecNo, RecNo>> rangesOf(RecNo lowest, RecNo highest, unsigned threads) {
  const RecNo count = RecNo{threads} * 16;
  const RecNo width = ((highest - lowest) / count / SortKeyBlock::kSize + 1) * SortKeyBlock::kSize;
  std::vector<std::pair<RecNo, RecNo>> ranges;
  for (RecNo first = lowest; first <= highest; first += width)
    ranges.emplace_back(first, std::min(highest, first + width - 1));
  return ranges;
}

}  // namespace

SortKeyCache::SortKeyCache(Store::Library& library, const SortKeyMaker& maker)
    : library_(library), maker_(maker) {}

Status SortKeyCache::prepare() {
  if (prepared_) return Status::ok();
  prepared_ = true;
  storing_ = false;
  if (library_.isReadOnly()) return Status::ok();
  // Without a usable cache the keys are simply made each time.
  storing_ = adopt(library_, maker_).isOk();
  return Status::ok();
}

Status SortKeyCache::adopt(Store::Library& library, const SortKeyMaker& maker) {
  if (metaValue(library, "sort_key_version") == maker.version()) return Status::ok();
  // Keys of another locale or collator: drop them all and start again.
  return inTransaction(library, [&]() -> Status {
    Status s = library.db().exec("DELETE FROM sort_key; DELETE FROM sort_key_block");
    if (!s) return s;
    Store::SqliteStatement st;
    s = library.db().prepare(
        "INSERT INTO meta(key, value) VALUES('sort_locale', ?1), ('sort_key_version', ?2)"
        " ON CONFLICT(key) DO UPDATE SET value=excluded.value",
        st);
    if (!s) return s;
    st.bindText(1, maker.localeId());
    st.bindText(2, maker.version());
    return st.run("note the sort locale");
  });
}

// Where each record's key goes in the caller's order: a table by record
// number when the numbers are dense enough, a hash map otherwise. A record
// listed twice takes the key of its first place.
class SortKeyCache::Positions {
 public:
  explicit Positions(const std::vector<RecNo>& recnos) {
    RecNo highest = 0;
    for (RecNo recno : recnos)
      highest = std::max(highest, recno);
    dense_ = highest <= static_cast<RecNo>(recnos.size()) * 4 + 1024;
    if (dense_) table_.assign(static_cast<std::size_t>(highest) + 1, -1);
    firsts_.reserve(recnos.size());
    for (std::size_t i = 0; i < recnos.size(); ++i) {
      const std::int64_t first = find(recnos[i]);
      if (first >= 0) {
        repeats_.emplace_back(i, static_cast<std::size_t>(first));
        continue;
      }
      if (recnos[i] < 0) continue;
      if (dense_)
        table_[static_cast<std::size_t>(recnos[i])] = static_cast<std::int64_t>(i);
      else
        map_.emplace(recnos[i], static_cast<std::int64_t>(i));
      firsts_.push_back(i);
    }
  }
  std::int64_t find(RecNo recno) const {
    if (recno < 0) return -1;
    if (dense_)
      return static_cast<std::size_t>(recno) < table_.size()
                 ? table_[static_cast<std::size_t>(recno)]
                 : -1;
    auto it = map_.find(recno);
    return it == map_.end() ? -1 : it->second;
  }
  // Calls fn(place) for the first place of each record, in rising record numbers.
  template <class Fn>
  void inRecordOrder(const std::vector<RecNo>& recnos, Fn fn) const {
    if (dense_) {
      for (std::int64_t at : table_)
        if (at >= 0) fn(static_cast<std::size_t>(at));
      return;
    }
    std::vector<std::size_t, SortMemory<std::size_t>> sorted(firsts_.begin(), firsts_.end());
    std::sort(sorted.begin(), sorted.end(),
              [&](std::size_t a, std::size_t b) { return recnos[a] < recnos[b]; });
    for (std::size_t at : sorted)
      fn(at);
  }
  // The first place of each record, and the places that repeat one.
  const std::vector<std::size_t, SortMemory<std::size_t>>& firsts() const { return firsts_; }
  const std::vector<std::pair<std::size_t, std::size_t>>& repeats() const { return repeats_; }

 private:
  bool dense_ = true;
  std::vector<std::int64_t, SortMemory<std::int64_t>> table_;
  std::unordered_map<RecNo, std::int64_t> map_;
  std::vector<std::size_t, SortMemory<std::size_t>> firsts_;
  std::vector<std::pair<std::size_t, std::size_t>> repeats_;
};

Status SortKeyCache::readStored(Store::FieldId field, const std::vector<RecNo>& recnos,
                                const Positions& positions, SortKeyColumn& out, Filled& filled,
                                bool runs) {
  if (!storing_) return Status::ok();
  Status status;
  const bool whole = wholeField(recnos.size(), tableSize(library_));
  if (whole) {
    Store::SqliteStatement* st =
        library_.statement("SELECT recno, key FROM sort_key WHERE field_id=?1", status);
    if (!st) return status;
    Store::SqliteStatement::Scope scope(*st);
    st->bindInt(1, field);
    status = st->each("read sort keys", [&] {
      const std::int64_t at = positions.find(st->columnInt(0));
      if (at < 0) return;
      out.set(static_cast<std::size_t>(at), st->columnBlob(1));
      filled[static_cast<std::size_t>(at)] = 1;
    });
    if (!status) return status;
  } else {
    Store::SqliteStatement* st =
        library_.statement("SELECT key FROM sort_key WHERE field_id=?1 AND recno=?2", status);
    if (!st) return status;
    for (std::size_t at : positions.firsts()) {
      Store::SqliteStatement::Scope scope(*st);
      st->bindInt(1, field);
      st->bindInt(2, recnos[at]);
      if (st->next(status, "read sort keys")) {
        out.set(at, st->columnBlob(0));
        filled[at] = 1;
      }
      if (!status) return status;
    }
  }
  if (!runs) return Status::ok();
  return readRuns(field, recnos, positions, whole, out, filled);
}

Status SortKeyCache::readRuns(Store::FieldId field, const std::vector<RecNo>& recnos,
                              const Positions& positions, bool whole, SortKeyColumn& out,
                              Filled& filled) {
  std::vector<SortKeyBlock::Entry> entries;
  auto take = [&](std::int64_t run, std::string_view value) {
    // A damaged value counts as no keys: they are made again.
    if (!SortKeyBlock::decode(value, entries)) return;
    const RecNo first = SortKeyBlock::firstOf(run);
    for (const auto& [place, key] : entries) {
      const std::int64_t at = positions.find(first + place);
      if (at < 0 || filled[static_cast<std::size_t>(at)]) continue;
      out.set(static_cast<std::size_t>(at), key);
      filled[static_cast<std::size_t>(at)] = 1;
    }
  };
  Status status;
  if (whole) {
    Store::SqliteStatement* st =
        library_.statement("SELECT block, keys FROM sort_key_block WHERE field_id=?1", status);
    if (!st) return status;
    Store::SqliteStatement::Scope scope(*st);
    st->bindInt(1, field);
    return st->each("read sort keys", [&] { take(st->columnInt(0), st->columnBlob(1)); });
  }
  // The runs of the records still without a key, each read once.
  std::vector<std::int64_t> runs;
  for (std::size_t at : positions.firsts())
    if (!filled[at]) runs.push_back(SortKeyBlock::blockOf(recnos[at]));
  std::sort(runs.begin(), runs.end());
  runs.erase(std::unique(runs.begin(), runs.end()), runs.end());
  if (runs.empty()) return Status::ok();
  Store::SqliteStatement* st =
      library_.statement("SELECT keys FROM sort_key_block WHERE field_id=?1 AND block=?2", status);
  if (!st) return status;
  for (std::int64_t run : runs) {
    Store::SqliteStatement::Scope scope(*st);
    st->bindInt(1, field);
    st->bindInt(2, run);
    if (st->next(status, "read sort keys")) take(run, st->columnBlob(0));
    if (!status) return status;
  }
  return Status::ok();
}

Status SortKeyCache::makeMissing(const std::vector<Store::FieldId>& fields,
                                 const std::vector<RecNo>& recnos, const Positions& positions,
                                 std::vector<SortKeyColumn*>& outs, std::vector<Filled>& filled) {
  // The places some field still lacks a key for: all of them when no key
  // was read, as in a first sort.
  const bool noneRead = std::all_of(filled.begin(), filled.end(), [](const Filled& field) {
    return std::all_of(field.begin(), field.end(), [](char state) { return state == 0; });
  });
  Places some;
  if (!noneRead) {
    for (std::size_t at : positions.firsts()) {
      for (std::size_t f = 0; f < fields.size(); ++f) {
        if (!filled[f][at]) {
          some.push_back(at);
          break;
        }
      }
    }
  }
  const Places& missing = noneRead ? positions.firsts() : some;
  if (missing.empty()) return Status::ok();
  std::string columns;
  for (Store::FieldId field : fields)
    columns += (columns.empty() ? "" : ",") + Store::Schema::columnName(field);
  MadeList made;
  const bool whole = wholeField(missing.size(), tableSize(library_));
  // Other connections see only what is committed.
  if (alone_ && whole && missing.size() >= scanFrom_ &&
      scan(fields, recnos, missing, positions, outs, filled, made)) {
    if (!prefixBytes_) return keepMade(fields, recnos, outs, made);
    keepLater(fields, recnos, positions, filled);
    return Status::ok();
  }
  // Keys are made while the records are read, on several threads when there
  // are many.
  SortKeyBatch batch(maker_);
  auto takeRow = [&](std::size_t at, Store::SqliteStatement& st, int first) {
    for (std::size_t f = 0; f < fields.size(); ++f) {
      if (filled[f][at]) continue;
      made.push_back(Made{at, f});
      batch.add(st.columnText(first + static_cast<int>(f)));
      filled[f][at] = 2;  // made here
    }
  };
  if (whole) {
    Store::SqliteStatement st;
    Status status = library_.db().prepare("SELECT recno," + columns + " FROM record", st);
    if (!status) return status;
    status = st.each("read records to sort", [&] {
      const std::int64_t at = positions.find(st.columnInt(0));
      if (at >= 0) takeRow(static_cast<std::size_t>(at), st, 1);
    });
    if (!status) return status;
  } else {
    Store::SqliteStatement st;
    Status status = library_.db().prepare("SELECT " + columns + " FROM record WHERE recno=?1", st);
    if (!status) return status;
    for (std::size_t at : missing) {
      Store::SqliteStatement::Scope scope(st);
      st.bindInt(1, recnos[at]);
      if (st.next(status, "read records to sort")) takeRow(at, st, 0);
      if (!status) return status;
    }
  }
  if (made.empty()) return Status::ok();
  Status status = batch.finish();
  if (!status) return status;
  std::vector<std::size_t> bytes(fields.size(), 0);
  for (std::size_t i = 0; i < made.size(); ++i)
    bytes[made[i].field] += batch.key(i).size();
  for (std::size_t f = 0; f < fields.size(); ++f)
    outs[f]->reserve(bytes[f]);
  for (std::size_t i = 0; i < made.size(); ++i)
    outs[made[i].field]->set(made[i].at, batch.key(i));
  return keepMade(fields, recnos, outs, made);
}

void SortKeyCache::keepLater(const std::vector<Store::FieldId>& fields,
                             const std::vector<RecNo>& recnos, const Positions& positions,
                             const std::vector<Filled>& filled) {
  SortKeyKeeper::Records records;
  records.reserve(positions.firsts().size());
  positions.inRecordOrder(recnos, [&](std::size_t at) {
    bool any = false;
    for (const Filled& field : filled) {
      if (field[at] != 2) continue;
      ++made_;
      any = true;
    }
    if (any) records.push_back(recnos[at]);
  });
  // The whole keys are made on the caller's collator's copy, later.
  if (storing_) SortKeyKeeper::holdToMake(library_, fields, std::move(records), maker_.copy());
}

Status SortKeyCache::keepMade(const std::vector<Store::FieldId>& fields,
                              const std::vector<RecNo>& recnos,
                              const std::vector<SortKeyColumn*>& outs, MadeList& made) {
  made_ += made.size();
  if (!storing_) return Status::ok();
  SortKeyKeeper::Keys keys = keysToKeep(recnos, made, outs);
  // Many keys wait for the idle turns, if nothing changes the library meanwhile.
  std::int64_t generation = 0;
  if (alone_ && keys.size() >= keepAtIdleFrom_ && generationOf(library_.db(), generation)) {
    SortKeyKeeper::Owners owners;
    for (const SortKeyColumn* out : outs)
      out->share(owners);
    SortKeyKeeper::hold(library_, fields, std::move(keys), std::move(owners), generation,
                        maker_.version());
    return Status::ok();
  }
  // Keys that cannot be kept (a full disk, a lock, records changed by another
  // program meanwhile) are made again next time.
  (void)allOrNothing(library_, [&]() -> Status {
    return SortKeyKeeper::store(library_, fields, keys.data(), keys.data() + keys.size());
  });
  return Status::ok();
}

bool SortKeyCache::keptRuns(const std::vector<Store::FieldId>& fields) {
  Status status;
  Store::SqliteStatement* st =
      library_.statement("SELECT 1 FROM sort_key_block WHERE field_id=?1 LIMIT 1", status);
  if (!st) return true;  // found out by reading them
  for (Store::FieldId field : fields) {
    Store::SqliteStatement::Scope scope(*st);
    st->bindInt(1, field);
    if (st->next(status, "read sort keys") || !status) return true;
  }
  return false;
}

bool SortKeyCache::readRunsTogether(const std::vector<Store::FieldId>& fields,
                                    const Positions& positions, std::vector<SortKeyColumn*>& outs,
                                    std::vector<Filled>& filled) {
  std::int64_t generation = 0;
  if (!generationOf(library_.db(), generation)) return false;
  const unsigned threads = readingThreads(positions.firsts().size(), 2 * scanFrom_);
  const auto ranges = rangesOf(0, tableSize(library_), threads);
  constexpr char kRead = 3;  // read here, until all went well
  const std::size_t firstBlock = threadBlock(positions.firsts().size(), threads);
  std::vector<std::vector<SortKeyColumn::Bytes>> bytes(
      threads, std::vector<SortKeyColumn::Bytes>(fields.size(), SortKeyColumn::Bytes(firstBlock)));
  const bool read = onConnections(
      library_, generation, threads, ranges.size() * fields.size(),
      [&](unsigned thread, Store::SqliteConnection& db, std::size_t task) {
        const std::size_t f = task % fields.size();
        const auto& [first, last] = ranges[task / fields.size()];
        Status status;
        Store::SqliteStatement* st = db.cached(
            "SELECT block, keys FROM sort_key_block WHERE field_id=?1 AND block BETWEEN ?2 AND ?3",
            status);
        if (!st) return false;
        Store::SqliteStatement::Scope scope(*st);
        st->bindInt(1, fields[f]);
        st->bindInt(2, SortKeyBlock::blockOf(first));
        st->bindInt(3, SortKeyBlock::blockOf(last));
        std::vector<SortKeyBlock::Entry> entries;
        return st
            ->each("read sort keys",
                   [&] {
                     // A damaged value counts as no keys: they are made again.
                     if (!SortKeyBlock::decode(st->columnBlob(1), entries)) return;
                     const RecNo base = SortKeyBlock::firstOf(st->columnInt(0));
                     for (const auto& [place, key] : entries) {
                       const std::int64_t at = positions.find(base + place);
                       if (at < 0 || filled[f][static_cast<std::size_t>(at)]) continue;
                       outs[f]->place(static_cast<std::size_t>(at), bytes[thread][f].keep(key));
                       filled[f][static_cast<std::size_t>(at)] = kRead;
                     }
                   })
            .isOk();
      });
  for (Filled& field : filled)
    std::replace(field.begin(), field.end(), kRead, read ? char{1} : char{0});
  if (!read) return false;
  for (auto& kept : bytes)
    for (std::size_t f = 0; f < fields.size(); ++f)
      outs[f]->adopt(std::move(kept[f]));
  return true;
}

bool SortKeyCache::scan(const std::vector<Store::FieldId>& fields, const std::vector<RecNo>& recnos,
                        const Places& missing, const Positions& positions,
                        std::vector<SortKeyColumn*>& outs, std::vector<Filled>& filled,
                        MadeList& made) {
  std::int64_t generation = 0;
  if (!generationOf(library_.db(), generation)) return false;
  RecNo lowest = recnos[missing.front()], highest = lowest;
  for (std::size_t at : missing) {
    lowest = std::min(lowest, recnos[at]);
    highest = std::max(highest, recnos[at]);
  }
  const unsigned threads = readingThreads(missing.size(), 2 * scanFrom_);
  const auto ranges = rangesOf(lowest, highest, threads);
  std::string columns;
  for (Store::FieldId field : fields)
    columns += "," + Store::Schema::columnName(field);
  const std::string sql = "SELECT recno" + columns + " FROM record WHERE recno BETWEEN ?1 AND ?2";
  // Each thread's keys go straight into large blocks of its own.
  const std::size_t firstBlock = threadBlock(missing.size(), threads);
  struct Worker {
    std::unique_ptr<SortKeyMaker> maker;
    std::vector<SortKeyColumn::Bytes> bytes;
    std::vector<ShortTextKeys> shortTexts;
    std::string key;
  };
  std::vector<Worker> workers(threads);
  for (Worker& worker : workers) {
    // Copied here, on the caller's thread, which owns the collator.
    worker.maker = maker_.copy();
    if (!worker.maker) return false;
    worker.bytes.assign(fields.size(), SortKeyColumn::Bytes(firstBlock));
    worker.shortTexts.resize(fields.size());
  }
  const bool read = onConnections(
      library_, generation, threads, ranges.size(),
      [&](unsigned thread, Store::SqliteConnection& db, std::size_t task) {
        Worker& worker = workers[thread];
        Status status;
        Store::SqliteStatement* statement = db.cached(sql, status);
        if (!statement) return false;
        Store::SqliteStatement& st = *statement;
        Store::SqliteStatement::Scope scope(st);
        st.bindInt(1, ranges[task].first);
        st.bindInt(2, ranges[task].second);
        return st
            .each("read records to sort",
                  [&] {
                    const std::int64_t found = positions.find(st.columnInt(0));
                    if (found < 0) return;
                    const auto at = static_cast<std::size_t>(found);
                    for (std::size_t f = 0; f < fields.size(); ++f) {
                      if (filled[f][at]) continue;
                      filled[f][at] = 2;
                      const std::string_view text = st.columnText(1 + static_cast<int>(f));
                      if (const ShortTextKeys::Made* known = worker.shortTexts[f].find(text)) {
                        outs[f]->place(at, known->key, !known->whole);
                        continue;
                      }
                      worker.key.clear();
                      bool whole = true;
                      if (prefixBytes_)
                        whole = worker.maker->appendUtf8KeyPrefix(text, prefixBytes_, worker.key);
                      else
                        worker.maker->appendUtf8Key(text, worker.key);
                      const std::string_view kept = worker.bytes[f].keep(worker.key);
                      outs[f]->place(at, kept, !whole);
                      worker.shortTexts[f].note(text, kept, whole);
                    }
                  })
            .isOk();
      });
  if (!read) {
    // Nothing of this attempt counts: the caller reads the records itself.
    for (Filled& field : filled)
      std::replace(field.begin(), field.end(), char{2}, char{0});
    return false;
  }
  for (Worker& worker : workers)
    for (std::size_t f = 0; f < fields.size(); ++f)
      outs[f]->adopt(std::move(worker.bytes[f]));
  if (prefixBytes_) return true;  // made again at idle, whole
  // In the order they are kept in: by field, then by record number.
  made.reserve(missing.size() * fields.size());
  for (std::size_t f = 0; f < fields.size(); ++f)
    positions.inRecordOrder(recnos, [&](std::size_t at) {
      if (filled[f][at] == 2) made.push_back(Made{at, f});
    });
  return true;
}
Status SortKeyCache::keys(Store::FieldId field, const std::vector<RecNo>& recnos,
                          SortKeyColumn& out) {
  std::vector<SortKeyColumn*> outs{&out};
  return keys(std::vector<Store::FieldId>{field}, recnos, outs);
}

Status SortKeyCache::keys(const std::vector<Store::FieldId>& fields,
                          const std::vector<RecNo>& recnos, std::vector<SortKeyColumn*>& outs) {
  for (SortKeyColumn* out : outs)
    out->reset(recnos.size());
  for (Store::FieldId field : fields) {
    if (!Store::Fields::isStored(field))
      return Status::error(HVServices::kErrMemory,
                           "Field " + std::to_string(field) + " has no text to sort by.");
  }
  Status status = prepare();
  if (!status) return status;
  const Positions positions(recnos);
  // All fields' in one block that starts all zero: the pages of a large one
  // are first touched by the threads that fill it.
  const std::size_t places = recnos.size() * fields.size();
  const std::unique_ptr<char[], FreeSortBytes> states(
      places ? SortMemory<char>().allocateZeroed(places) : nullptr, FreeSortBytes{places});
  std::vector<Filled> filled;
  for (std::size_t f = 0; f < fields.size(); ++f)
    filled.emplace_back(states.get() + f * recnos.size(), recnos.size());
  // One view of the library for reading the kept keys and the texts and for
  // keeping the new keys. The sort waits for no disk: the log of new keys is
  // copied into the file at the next idle turn.
  struct Hold {
    Store::Library& library;
    ~Hold() { library.holdCheckpoints(false); }
  } hold{library_};
  library_.holdCheckpoints(true);
  alone_ = !library_.inTransaction() && !library_.db().inTransaction();
  status = readThenKeep(library_, [&]() -> Status {
    // The kept runs of many records are read on several connections at once.
    const bool together = storing_ && alone_ && recnos.size() >= scanFrom_ &&
                          wholeField(recnos.size(), tableSize(library_)) && keptRuns(fields);
    for (std::size_t f = 0; f < fields.size(); ++f) {
      Status s = readStored(fields[f], recnos, positions, *outs[f], filled[f], !together);
      if (!s) return s;
    }
    if (together && !readRunsTogether(fields, positions, outs, filled)) {
      for (std::size_t f = 0; f < fields.size(); ++f) {
        Status s = readRuns(fields[f], recnos, positions, true, *outs[f], filled[f]);
        if (!s) return s;
      }
    }
    return makeMissing(fields, recnos, positions, outs, filled);
  });
  if (!status) return status;
  for (SortKeyColumn* out : outs)
    for (const auto& [at, first] : positions.repeats())
      out->copy(at, first);
  return Status::ok();
}

}  // namespace OZ::Query
