#include "engine/src/query/IdleSortKeys.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>

#include "engine/src/query/SortKeyBlock.h"
#include "engine/src/query/SortKeyCache.h"
#include "engine/src/query/SortKeyKeeper.h"
#include "engine/src/query/SortKeyMaker.h"
#include "engine/src/storage/Library.h"
#include "engine/src/storage/Schema.h"
#include "engine/src/storage/SqliteStatement.h"

namespace OZ::Query {

using Store::FieldId;
using Store::RecNo;
using Store::Status;

const std::vector<FieldId>& IdleSortKeys::fields() {
  static const std::vector<FieldId> kept{Store::Fields::kAuthor, Store::Fields::kYear,
                                         Store::Fields::kTitle};
  return kept;
}

struct IdleSortKeys::Run {
  std::int64_t block = -1;
  std::int64_t generation = -1;  // the library's when the run was begun
  std::vector<char> wanted;      // the fields whose keys the run makes
  RecNo after = 0;               // the last record read
  std::vector<std::string> made;
  std::vector<std::vector<std::pair<RecNo, std::size_t>>> ends;
};

IdleSortKeys::IdleSortKeys() = default;
IdleSortKeys::~IdleSortKeys() = default;

Status IdleSortKeys::keepSome(Store::Library& library) {
  const std::vector<FieldId>& kept = fields();
  const std::int64_t firstBlock = SortKeyBlock::blockOf(next_);
  const std::int64_t lastBlock = SortKeyBlock::blockOf(std::min(last_, next_ + kLookOver - 1));
  const auto blocks = static_cast<std::size_t>(lastBlock - firstBlock + 1);
  Status status = library.db().exec("BEGIN IMMEDIATE");
  if (!status) return status;
  std::int64_t reached = lastBlock;
  RecNo stored = 0;
  std::chrono::steady_clock::time_point storing;
  auto work = [&]() -> Status {
    // The library's count of changes, which any process's change moves on: a run begun
    // by an earlier turn is taken up only if it is unchanged.
    std::int64_t generation = 0;
    Store::SqliteStatement changes;
    Status s = library.db().prepare(
        "SELECT coalesce((SELECT value FROM meta WHERE key='generation'), 0)", changes);
    if (!s) return s;
    s = changes.one("read the library's generation", generation);
    if (!s) return s;
    // Which runs each field keeps already.
    std::vector<std::vector<char>> has(kept.size(), std::vector<char>(blocks, 0));
    Store::SqliteStatement runs;
    s = library.db().prepare(
        "SELECT block FROM sort_key_block WHERE field_id=?1 AND block BETWEEN ?2 AND ?3", runs);
    if (!s) return s;
    for (std::size_t f = 0; f < kept.size(); ++f) {
      Store::SqliteStatement::Scope scope(runs);
      runs.bindInt(1, kept[f]);
      runs.bindInt(2, firstBlock);
      runs.bindInt(3, lastBlock);
      s = runs.each("read sort keys", [&] {
        const std::int64_t block = runs.columnInt(0);
        if (block >= firstBlock && block <= lastBlock)
          has[f][static_cast<std::size_t>(block - firstBlock)] = 1;
      });
      if (!s) return s;
    }
    std::string columns;
    for (FieldId field : kept)
      columns += "," + Store::Schema::columnName(field);
    Store::SqliteStatement read;
    s = library.db().prepare(
        "SELECT recno" + columns + " FROM record WHERE recno BETWEEN ?1 AND ?2 ORDER BY recno",
        read);
    if (!s) return s;
    // The keys made, per field: their bytes end to end, and each record's end.
    std::vector<std::string> made(kept.size());
    std::vector<std::vector<std::pair<RecNo, std::size_t>>> ends(kept.size());
    RecNo records = 0;
    // Keys are made until the slice's time is up, or until storing them (at what a key
    // stored has cost lately) would take the turn past its deadline.
    const auto begun = std::chrono::steady_clock::now();
    const auto deadline = library.idleDeadline();
    const auto timeUp = [&] {
      const auto now = std::chrono::steady_clock::now();
      return now - begun >= sliceTime_ ||
             now + storePace_.cost() * static_cast<std::int64_t>(records) >= deadline;
    };
    for (std::size_t b = 0; b < blocks; ++b) {
      if (records >= kSlice || (records > 0 && timeUp())) {
        reached = firstBlock + static_cast<std::int64_t>(b) - 1;
        break;
      }
      std::vector<char> wanted(kept.size(), 0);
      bool missing = false;
      for (std::size_t f = 0; f < kept.size(); ++f) {
        wanted[f] = has[f][b] ? 0 : 1;
        missing = missing || wanted[f];
      }
      if (!missing) continue;
      const std::int64_t block = firstBlock + static_cast<std::int64_t>(b);
      // A run begun by an earlier turn goes on where it stopped, if nothing changed since.
      if (!run_ || run_->block != block || run_->generation != generation ||
          run_->wanted != wanted) {
        run_ = std::make_unique<Run>();
        run_->block = block;
        run_->generation = generation;
        run_->wanted = wanted;
        run_->after = SortKeyBlock::firstOf(block) - 1;
        run_->made.resize(kept.size());
        run_->ends.resize(kept.size());
      }
      Run& run = *run_;
      Store::SqliteStatement::Scope scope(read);
      read.bindInt(1, run.after + 1);
      read.bindInt(2, SortKeyBlock::firstOf(block + 1) - 1);
      bool cut = false;
      while (read.next(s, "read records to sort")) {
        ++records;
        run.after = read.columnInt(0);
        for (std::size_t f = 0; f < kept.size(); ++f) {
          if (!wanted[f]) continue;
          maker_->appendUtf8Key(read.columnText(1 + static_cast<int>(f)), run.made[f]);
          run.ends[f].emplace_back(run.after, run.made[f].size());
        }
        // The records of a run can take longer than a turn (long fields, a cold file):
        // the rest of the run is left to the next.
        if (timeUp() && run.after < SortKeyBlock::firstOf(block + 1) - 1) {
          cut = true;
          break;
        }
      }
      if (!s) {
        run_.reset();
        return s;
      }
      if (cut) {
        reached = block - 1;
        break;
      }
      for (std::size_t f = 0; f < kept.size(); ++f) {
        const std::size_t base = made[f].size();
        made[f] += run.made[f];
        for (const auto& [recno, end] : run.ends[f])
          ends[f].emplace_back(recno, base + end);
      }
      run_.reset();
    }
    SortKeyKeeper::Keys keys;
    for (std::size_t f = 0; f < kept.size(); ++f) {
      std::size_t from = 0;
      for (const auto& [recno, end] : ends[f]) {
        keys.push_back(SortKeyKeeper::Key{static_cast<std::uint32_t>(f), false, recno,
                                          std::string_view(made[f]).substr(from, end - from)});
        from = end;
      }
    }
    if (keys.empty()) return Status::ok();
    stored = records;
    storing = std::chrono::steady_clock::now();
    return SortKeyKeeper::store(library, kept, keys.data(), keys.data() + keys.size());
  };
  status = work();
  if (status) status = library.db().exec("COMMIT");
  if (status && stored > 0)
    storePace_.took(static_cast<std::size_t>(stored), std::chrono::steady_clock::now() - storing);
  if (!status) {
    (void)library.db().exec("ROLLBACK");
    run_.reset();
  }
  if (status) next_ = SortKeyBlock::firstOf(reached + 1);
  return status;
}

bool IdleSortKeys::idleStep(Store::Library& library) {
  if (library.isReadOnly() || library.inTransaction() || library.db().inTransaction()) return false;
  // The keys a sort made wait to be kept (most often of these very fields): making them here
  // as well would make them twice. This pass waits, and then passes over what they keep.
  if (SortKeyKeeper::holds(library)) return true;
  if (!maker_) {
    // One pass for each state of the library.
    if (checked_ == library.generation()) return false;
    checked_ = library.generation();
    Store::SqliteStatement st;
    std::int64_t highest = 0;
    if (!library.db().prepare("SELECT coalesce(max(recno), 0) FROM record", st) ||
        !st.one("read records to sort", highest) || highest < from_)
      return false;
    // The locale a sort without one uses: the user's.
    if (!SortKeyMaker::create("", maker_) || !SortKeyCache::adopt(library, *maker_)) {
      maker_.reset();
      return false;
    }
    next_ = 0;
    last_ = highest;
    run_.reset();
  }
  // A failure leaves the keys to the sorts; the next change tries again.
  if (keepSome(library) && next_ <= last_) return true;
  maker_.reset();
  run_.reset();
  checked_ = library.generation();
  return false;
}

}  // namespace OZ::Query
