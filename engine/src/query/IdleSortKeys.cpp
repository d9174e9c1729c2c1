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
  auto work = [&]() -> Status {
    // Which runs each field keeps already.
    std::vector<std::vector<char>> has(kept.size(), std::vector<char>(blocks, 0));
    Store::SqliteStatement runs;
    Status s = library.db().prepare(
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
    const auto begun = std::chrono::steady_clock::now();
    for (std::size_t b = 0; b < blocks; ++b) {
      if (records >= kSlice ||
          (records > 0 && std::chrono::steady_clock::now() - begun >= kSliceTime)) {
        reached = firstBlock + static_cast<std::int64_t>(b) - 1;
        break;
      }
      bool missing = false;
      for (std::size_t f = 0; f < kept.size(); ++f)
        missing = missing || !has[f][b];
      if (!missing) continue;
      const std::int64_t block = firstBlock + static_cast<std::int64_t>(b);
      Store::SqliteStatement::Scope scope(read);
      read.bindInt(1, SortKeyBlock::firstOf(block));
      read.bindInt(2, SortKeyBlock::firstOf(block + 1) - 1);
      s = read.each("read records to sort", [&] {
        ++records;
        for (std::size_t f = 0; f < kept.size(); ++f) {
          if (has[f][b]) continue;
          maker_->appendUtf8Key(read.columnText(1 + static_cast<int>(f)), made[f]);
          ends[f].emplace_back(read.columnInt(0), made[f].size());
        }
      });
      if (!s) return s;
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
    return SortKeyKeeper::store(library, kept, keys.data(), keys.data() + keys.size());
  };
  status = work();
  if (status) status = library.db().exec("COMMIT");
  if (!status) (void)library.db().exec("ROLLBACK");
  if (status) next_ = SortKeyBlock::firstOf(reached + 1);
  return status;
}

bool IdleSortKeys::idleStep(Store::Library& library) {
  if (library.isReadOnly() || library.inTransaction() || library.db().inTransaction()) return false;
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
  }
  // A failure leaves the keys to the sorts; the next change tries again.
  if (keepSome(library) && next_ <= last_) return true;
  maker_.reset();
  checked_ = library.generation();
  return false;
}

}  // namespace OZ::Query
