/*
 * Stores, reads, changes and deletes the records of a library, together with their styles, foreign
 * keys and trash marks. Most changes run inside lib_.write(), where a returned error undoes the
 * whole step, and tell the library about themselves with a ChangeNotice. Imports go through
 * importInto(), which has column texts encoded ahead on helper threads and indexes the words as
 * one range of new numbers. Edits are compared with the old values so that writeChanges() touches
 * just the columns that differ. remove() merely lists records in record_purge and purgeStep()
 * deletes their rows later, so reads such as read(), list() and state() leave that table's records
 * out.
 */
#include "engine/src/storage/RecordTable.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "engine/src/storage/Library.h"
#include "engine/src/storage/Schema.h"
#include "engine/src/storage/SqliteEditedColumns.h"
#include "engine/src/storage/TextCodec.h"
#include "engine/src/storage/UuidGenerator.h"
#include "engine/src/storage/WordIndex.h"
#include "engine/src/storage/WordIndexBuild.h"

namespace OZ::Store {

namespace {

// Matches the eight columns of kRecordHeadColumns, numbered 0 to 7. Adding a column there means
// changing this number and recordHead() together, or fields would be read from the wrong columns.
constexpr int kFirstFieldColumn = 8;  // in the select of a whole record

// The columns a record's select starts with, before its fields.
constexpr const char* kRecordHeadColumns =
    "SELECT r.ref_type, r.added, r.modified, r.trashed, r.guid, k.key, k.db_id, k.stamp";

// What a record's select reads from: a record deleted for good is no record.
constexpr const char* kRecordFrom =
    " FROM record r LEFT JOIN record_fkey k ON k.recno=r.recno WHERE r.recno=?1"
    " AND NOT EXISTS (SELECT 1 FROM record_purge WHERE recno=?1)";
// The same for the records of a list of numbers as json_each() reads it.
constexpr const char* kRecordsFrom =
    " FROM record r LEFT JOIN record_fkey k ON k.recno=r.recno"
    " WHERE r.recno IN (SELECT value FROM json_each(?1))"
    " AND NOT EXISTS (SELECT 1 FROM record_purge WHERE recno=r.recno)";

// A record read from the columns before kFirstFieldColumn, with no field yet.
RecordData recordHead(RecNo recno, SqliteStatement& st) {
  // The column numbers follow the order of kRecordHeadColumns. The LEFT JOIN still gives a row for
  // a record without a foreign key, with nothing in columns 5 to 7.
  RecordData out;
  out.recno = recno;
  out.refType = static_cast<TypeId>(st.columnInt(0));
  out.added = st.columnInt(1);
  out.modified = st.columnInt(2);
  out.trashed = st.columnInt(3) != 0;
  out.guid = std::string(st.columnText(4));
  out.foreignKey.key = std::string(st.columnText(5));
  out.foreignKey.dbId = std::string(st.columnText(6));
  out.foreignKey.stamp = std::string(st.columnText(7));
  return out;
}

const std::string& selectRecordSql() {
  // Built once, on first use. The fields are listed in slot order, which lets read() find slot s
  // at column kFirstFieldColumn + s.
  static const std::string sql = std::string(kRecordHeadColumns) + "," + [] {
    std::string cols;
    for (int slot = 0; slot < static_cast<int>(Fields::kStoredCount); ++slot) {
      if (slot) cols += ',';
      cols += "r." + Schema::columnName(Fields::idAtSlot(slot));
    }
    return cols;
  }() + kRecordFrom;
  return sql;
}

const std::string& insertRecordSql() {
  static const std::string sql = [] {
    std::string params;
    // The first five parameters are the record's own columns, so slot 0 is ?6 and slot s is
    // ?(6+s). insertOne() binds by the same sum, and Schema::fieldColumns() has to list the
    // columns in slot order too.
    for (std::size_t i = 0; i < Fields::kStoredCount; ++i)
      params += ",?" + std::to_string(6 + i);
    return "INSERT INTO record(ref_type, added, modified, trashed, guid," + Schema::fieldColumns() +
           ") VALUES(?1,?2,?3,?4,?5" + params + ")";
  }();
  return sql;
}

void bindField(SqliteStatement& st, int index, const StyledText* value, std::string& scratch) {
  // Empty text is stored as NULL, the same as a field the record does not have. sameValue() treats
  // the two as equal for the same reason.
  if (!value || value->empty()) {
    st.bindNull(index);
    return;
  }
  // The caller's buffer is reused from field to field before the statement runs, so this text
  // cannot be bound in place.
  scratch.clear();
  TextCodec::appendUtf8(scratch, value->text());
  st.bindText(index, scratch);
}

// Each record number asked with its place among those asked, in the numbers' order: a
// statement's rows come in its own order and are put in their places by a search of it.
std::vector<std::pair<RecNo, std::size_t>> placesByNumber(const std::vector<RecNo>& recnos) {
  std::vector<std::pair<RecNo, std::size_t>> where;
  where.reserve(recnos.size());
  // Asking for {30,10,30} gives (10,1), (30,0), (30,2) after the sort. A lower_bound for (30,0)
  // therefore lands on the first place of record 30, and its other places follow directly.
  for (std::size_t i = 0; i < recnos.size(); ++i)
    where.emplace_back(recnos[i], i);
  std::sort(where.begin(), where.end());
  return where;
}

}  // namespace

// A record's field columns as the insert binds them: every field's UTF-8 one
// after another, slot s spanning starts[s] to starts[s + 1] (empty = NULL).
struct RecordTable::EncodedFields {
  std::string text;
  // One entry more than there are slots, so that the last column also has an end. The offsets are
  // 32 bits wide, which bounds the text of one record.
  std::array<std::uint32_t, Fields::kStoredCount + 1> starts{};
  FieldId badField = 0;  // a field the store does not keep, which refuses the record
  bool styled = false;   // some field has runs of its own to write

  void encode(const RecordData& record) {
    text.clear();
    badField = 0;
    styled = false;
    // The ids are checked before anything is encoded. After a bad one the offsets do not describe
    // this record, so insertOne() must look at badField before it reads a column.
    for (const auto& [id, value] : record.fields) {
      if (!Fields::isStored(id)) {
        badField = id;
        return;
      }
      styled = styled || !value.isPlain();
    }
    // Fields arrive in id order, which is slot order.
    auto it = record.fields.begin();
    // With "Smith" in slot 0, nothing in slot 1 and "2001" in slot 2, the offsets are 0, 5, 5, 9,
    // and column(1) is the empty stretch from 5 to 5.
    for (int slot = 0; slot < static_cast<int>(Fields::kStoredCount); ++slot) {
      starts[static_cast<std::size_t>(slot)] = static_cast<std::uint32_t>(text.size());
      // `it` moves on only when its field's slot is reached. A field out of slot order would hold
      // up those after it, and they would be stored as NULL.
      if (it != record.fields.end() && it->first == Fields::idAtSlot(slot)) {
        TextCodec::appendUtf8(text, it->second.text());
        ++it;
      }
    }
    starts[Fields::kStoredCount] = static_cast<std::uint32_t>(text.size());
  }
  // The view points into `text`, so it holds only while this object stays where it is and is not
  // encoded again.
  std::string_view column(int slot) const {
    const auto at = static_cast<std::size_t>(slot);
    return std::string_view(text).substr(starts[at], starts[at + 1] - starts[at]);
  }
};

namespace {

// The column texts of a large import are made by helper threads a block ahead
// of the writing thread, which then only binds and steps: SQLite's own work is
// all that stays on the thread that holds the transaction.
class RecordEncodingPipeline {
 public:
  using Block = std::vector<RecordTable::EncodedFields>;
  // Record i is entry i % 256 of block i / 256: record 600 is entry 88 of block 2. indexedRows()
  // relies on the same division.
  static constexpr std::size_t kBlock = 256;

  explicit RecordEncodingPipeline(const std::vector<RecordData>& records) : records_(records) {
    // hardware_concurrency() may answer 0 when the number is unknown. One core is left for the
    // writing thread: 8 cores give 4 blocks ahead, the upper limit, and 1 or 2 cores give 1.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    ahead_ = std::clamp<std::size_t>(cores - 1, 1, 4);
    // Rounds up, so that 600 records make 3 blocks, the last one holding 88.
    blocks_ = (records_.size() + kBlock - 1) / kBlock;
    while (launched_ < blocks_ && launched_ < ahead_)
      launch();
  }
  // Waits for any work still running: the records it reads outlive it.
  ~RecordEncodingPipeline() = default;

  // The encoded record i; records are asked for in order.
  const RecordTable::EncodedFields& at(std::size_t i) {
    const std::size_t block = i / kBlock;
    // Blocks are taken from the front of the queue in the order they were launched, so asking for
    // a record in an earlier block, or skipping a block, would return the wrong texts.
    if (!current_ || block != currentBlock_) {
      // get() waits until the helper thread is done, or encodes the block right here if it was
      // deferred. Each block gets a shared_ptr of its own, so one still held by the word index
      // survives being replaced here.
      current_ = std::make_shared<Block>(queue_.front().get());
      queue_.pop_front();
      currentBlock_ = block;
      // One block is launched for each one taken, which keeps the number waiting, and with it the
      // memory used, at ahead_ or fewer.
      if (launched_ < blocks_) launch();
    }
    return (*current_)[i % kBlock];
  }
  // The block of the record last asked for, kept for as long as the caller holds it.
  std::shared_ptr<const Block> block() const { return current_; }

 private:
  // Runs on a helper thread while insertOne() sets recno, guid, dates and the trash mark of the
  // same records. The two do not collide because encoding reads nothing but `fields`; a change
  // that made either side touch the other's members would be a data race.
  static Block encode(const std::vector<RecordData>& records, std::size_t first, std::size_t last) {
    Block out(last - first);
    for (std::size_t i = first; i < last; ++i)
      out[i - first].encode(records[i]);
    return out;
  }
  void launch() {
    const std::size_t first = launched_ * kBlock;
    const std::size_t last = std::min(records_.size(), first + kBlock);
    // Counted before the thread is started, so the deferred block queued on failure keeps the same
    // place in the order.
    ++launched_;
    try {
      queue_.push_back(std::async(std::launch::async, encode, std::cref(records_), first, last));
    } catch (const std::system_error&) {
      // No thread to be had: the block is made when it is asked for.
      queue_.push_back(std::async(std::launch::deferred, encode, std::cref(records_), first, last));
    }
  }

  const std::vector<RecordData>& records_;
  std::size_t ahead_ = 1;
  std::size_t blocks_ = 0;
  std::size_t launched_ = 0;
  std::deque<std::future<Block>> queue_;
  std::shared_ptr<Block> current_;
  std::size_t currentBlock_ = 0;
};

// The indexed columns of the stored records first to last of one encoded
// block, for the word index built while they are stored.
WordIndexBuild::Rows indexedRows(const std::vector<RecordData>& records, std::size_t first,
                                 std::size_t last,
                                 std::shared_ptr<const RecordEncodingPipeline::Block> block) {
  // The slots of the indexed fields do not depend on the records, so they are worked out once and
  // kept.
  static const std::vector<int> slots = [] {
    std::vector<int> out;
    for (int slot = 0; slot < static_cast<int>(Fields::kStoredCount); ++slot)
      if (Fields::isIndexed(Fields::idAtSlot(slot))) out.push_back(slot);
    return out;
  }();
  WordIndexBuild::Rows rows;
  // `last` is included, hence the + 1. Both ends must lie in the same block, because the row is
  // picked by i % kBlock alone.
  rows.recnos.reserve(last - first + 1);
  rows.texts.reserve((last - first + 1) * slots.size());
  for (std::size_t i = first; i <= last; ++i) {
    rows.recnos.push_back(records[i].recno);
    const RecordTable::EncodedFields& fields = (*block)[i % RecordEncodingPipeline::kBlock];
    for (int slot : slots)
      rows.texts.push_back(fields.column(slot));
  }
  // The texts are views into the block, not copies. Handing over the shared pointer keeps them
  // readable on the index's threads after the pipeline has moved on to its next block.
  rows.owner = std::move(block);
  return rows;
}

}  // namespace

Status RecordTable::badField(FieldId id) {
  return Status::error(HVServices::kErrMemory,
                       "Field " + std::to_string(id) + " does not exist or cannot be written.");
}

bool RecordTable::numbersExhausted() {
  // sqlite_sequence remembers the highest number handed out even after its record is gone, so both
  // sources are asked and the larger one counts. coalesce() turns the NULL of an empty table into
  // 0. If the query itself fails the answer is false, and the caller reports its original error.
  Status status;
  SqliteStatement* st = lib_.statement(
      "SELECT max(coalesce((SELECT max(recno) FROM record),0),"
      " coalesce((SELECT seq FROM sqlite_sequence WHERE name='record'),0))",
      status);
  if (!st) return false;
  SqliteStatement::Scope scope(*st);
  return st->next(status, "read record numbers") && st->columnInt(0) == INT64_MAX;
}

bool RecordTable::sameValue(const StyledText* a, const StyledText* b) {
  const bool aEmpty = !a || a->empty();
  const bool bEmpty = !b || b->empty();
  // Missing and empty are one value: null against "" is equal, null against "x" is not. Past this
  // line both pointers are set and can be compared directly.
  if (aEmpty || bEmpty) return aEmpty == bEmpty;
  return *a == *b;
}

Status RecordTable::validate(const RecordData& record) {
  // Callers run this before they build SQL from the field ids, so an id without a column is
  // refused before it reaches a statement.
  for (const auto& [id, value] : record.fields)
    if (!Fields::isStored(id)) return badField(id);
  return Status::ok();
}

std::string RecordTable::jsonNumbers(const std::vector<RecNo>& recnos) {
  // {5,12} becomes "[5,12]" and an empty list "[]". Binding the list as one JSON parameter keeps
  // the statement's text the same for any number of records, so a kept statement can be used
  // again.
  std::string out = "[";
  out.reserve(recnos.size() * 8 + 2);
  for (std::size_t i = 0; i < recnos.size(); ++i) {
    if (i) out += ',';
    out += std::to_string(recnos[i]);
  }
  out += ']';
  return out;
}

Status RecordTable::noRecord(RecNo recno) const {
  return Status::error(
      HVServices::kErrNoProperty,
      "The library " + lib_.name() + " has no record " + std::to_string(recno) + ".");
}

Status RecordTable::insertOne(RecordData& record, std::int64_t now, SqliteStatement& insert,
                              const EncodedFields* encoded, bool keepGuid) {
  // With encoded columns the check was made on the helper thread and only its result is read here.
  // Otherwise the record is validated now.
  Status status =
      encoded ? (encoded->badField ? badField(encoded->badField) : Status::ok()) : validate(record);
  if (!status) return status;
  // Made here and let go on another thread, each guid's memory would be handed back to
  // this thread's heap under its lock, which the inserts' own allocations then wait for.
  char made[UuidGenerator::kLength];
  std::string_view guid = record.guid;
  // The new guid is written back to the record when keepGuid is set. A run of imports leaves
  // record.guid empty and the guid exists just in the row.
  if (guid.empty() && keepGuid) {
    record.guid = lib_.uuids().next();
    guid = record.guid;
  } else if (guid.empty()) {
    lib_.uuids().next(made);
    guid = std::string_view(made, sizeof made);
  }
  // Missing dates are filled in this order on purpose: a record with added 1000 and no modified
  // date gets 1000 for both, not the time of the import.
  if (record.added == 0) record.added = now;
  if (record.modified == 0) record.modified = record.added;
  // A new record starts outside the trash whatever the caller's copy said, in agreement with the 0
  // bound to ?4 below.
  record.trashed = false;

  SqliteStatement::Scope scope(insert);
  insert.bindInt(1, record.refType);
  insert.bindInt(2, record.added);
  insert.bindInt(3, record.modified);
  insert.bindInt(4, 0);
  // Bound in place, so the guid's bytes must last until run() returns. Both `made` and record.guid
  // do.
  insert.bindTextInPlace(5, guid);
  if (encoded) {
    // The statement's parameters are all NULL between uses (Scope clears them):
    // only the columns a record fills are bound, a handful of the many.
    for (int slot = 0; slot < static_cast<int>(Fields::kStoredCount); ++slot) {
      const std::string_view text = encoded->column(slot);
      if (!text.empty()) insert.bindTextInPlace(6 + slot, text);
    }
  } else {
    std::string scratch;
    // Fields arrive in id order, which is slot order.
    auto it = record.fields.begin();
    for (int slot = 0; slot < static_cast<int>(Fields::kStoredCount); ++slot) {
      const FieldId id = Fields::idAtSlot(slot);
      const StyledText* value = nullptr;
      if (it != record.fields.end() && it->first == id) {
        value = &it->second;
        ++it;
      }
      bindField(insert, 6 + slot, value, scratch);
    }
  }
  status = insert.run("add record");
  if (!status) {
    // With every record number used, SQLite says the database is full.
    if (insert.lastFailure() == SqliteStatement::Failure::kFull && numbersExhausted())
      return Status::error(HVServices::kErrReferenceLimit, "The library " +
                                                               quotedName(lib_.path()) +
                                                               " has used every record number; no"
                                                               " reference can be added to it.");
    return status;
  }
  // Read right after the insert: the rows added below for styles and foreign key could change what
  // SQLite reports as the last inserted id.
  record.recno = lib_.db().lastInsertId();

  // `styled` was found while encoding, so a plain record from an import does not have its fields
  // walked again. Without encoded columns writeRuns() looks for itself.
  if (!encoded || encoded->styled) {
    status = writeRuns(record.recno, record, false);
    if (!status) return status;
  }
  if (!record.foreignKey.empty()) {
    // Calls lib_.write() inside the write() that is already open around this insert, so write()
    // has to allow nesting.
    status = setForeignKey(record.recno, record.foreignKey);
    if (!status) return status;
  }
  ChangeNotice notice;
  notice.kind = ChangeNotice::Kind::RecordCreated;
  notice.recno = record.recno;
  lib_.notify(notice);
  return Status::ok();
}

Status RecordTable::writeRuns(RecNo recno, const RecordData& record, bool replace) {
  Status status;
  // A record just inserted has no styles yet, so insertOne() passes false and saves a DELETE per
  // record.
  if (replace) {
    SqliteStatement* del = lib_.statement("DELETE FROM record_runs WHERE recno=?1", status);
    if (!del) return status;
    SqliteStatement::Scope scope(*del);
    del->bindInt(1, recno);
    status = del->run("write styles");
    if (!status) return status;
  }
  for (const auto& [id, value] : record.fields) {
    // Plain text has no row in record_runs; readers take a missing row as plain.
    if (value.isPlain()) continue;
    SqliteStatement* ins =
        lib_.statement("INSERT INTO record_runs(recno, field_id, runs) VALUES(?1,?2,?3)", status);
    if (!ins) return status;
    SqliteStatement::Scope scope(*ins);
    ins->bindInt(1, recno);
    ins->bindInt(2, id);
    ins->bindBlob(3, value.encodeRuns());
    status = ins->run("write styles");
    if (!status) return status;
  }
  return Status::ok();
}

Status RecordTable::writeFieldRuns(RecNo recno, FieldId id, const StyledText& value) {
  Status status;
  // Plain text, including an empty field, removes the style row, and styled text adds or replaces
  // it. Deleting a row that is not there is no error, so a caller need not know whether the field
  // had styles before.
  SqliteStatement* st =
      value.isPlain()
          ? lib_.statement("DELETE FROM record_runs WHERE recno=?1 AND field_id=?2", status)
          : lib_.statement(
                "INSERT INTO record_runs(recno, field_id, runs) VALUES(?1,?2,?3)"
                " ON CONFLICT(recno, field_id) DO UPDATE SET runs=excluded.runs",
                status);
  if (!st) return status;
  SqliteStatement::Scope scope(*st);
  st->bindInt(1, recno);
  st->bindInt(2, id);
  // ?3 exists only in the insert; the DELETE stops at ?2.
  if (!value.isPlain()) st->bindBlob(3, value.encodeRuns());
  return st->run("write styles");
}

Status RecordTable::create(RecordData& record) {
  const std::int64_t now = lib_.now();
  return lib_.write([&]() -> Status {
    Status status;
    SqliteStatement* insert = lib_.statement(insertRecordSql(), status);
    if (!insert) return status;
    return insertOne(record, now, *insert);
  });
}

Status RecordTable::importRecords(std::vector<RecordData>& records, std::vector<RecNo>* created,
                                  const ProgressFn& progress, double* indexSeconds) {
  return importInto(records, created, progress, indexSeconds, nullptr);
}

Status RecordTable::importRecords(std::vector<RecordData>& records, std::vector<RecNo>* created,
                                  const ProgressFn& progress, ImportRun& run) {
  // No time is measured here, because the run indexes its parts later and finish() reports what
  // that took.
  return importInto(records, created, progress, nullptr, &run);
}

RecordTable::ImportRun::ImportRun(Library& library) : lib_(library) {}

// Stops the index's threads; what they wrote is in temporary databases only.
RecordTable::ImportRun::~ImportRun() = default;

Status RecordTable::ImportRun::finish(double* indexSeconds,
                                      const std::function<Status()>& meanwhile) {
  // With no trigger suspended there is nothing to index or put back, but the caller's own work
  // must still be done.
  if (!suspended_) return meanwhile ? meanwhile() : Status::ok();
  using Clock = std::chrono::steady_clock;
  const auto indexing = Clock::now();
  // The time `meanwhile` takes is not the index's.
  double besides = 0;
  // Times the caller's work so that it can be taken off the total: 10 seconds in all, 4 of them
  // spent in `meanwhile`, add 6 to indexSeconds.
  const auto alongside = [&]() -> Status {
    const auto start = Clock::now();
    Status done = meanwhile();
    besides += std::chrono::duration<double>(Clock::now() - start).count();
    return done;
  };
  Status st = Status::ok();
  // first_ stays 0 until a part has stored a record, so a run without records skips the indexing.
  // build_ is set when the run's first records came in a part large enough and its build could be
  // started.
  if (last_ >= first_ && first_ > 0 && build_) {
    // New numbers are increasing and the ones in between belong to nobody
    // else: one pass indexes them all.
    st = lib_.wordIndex().indexRange(first_, last_, *build_,
                                     meanwhile ? alongside : std::function<Status()>());
  } else {
    // Without a build there are no threads to work beside, so the caller's work comes first and
    // the stored rows are indexed after it. If that work fails, the indexing is skipped.
    if (meanwhile) st = alongside();
    if (st && last_ >= first_ && first_ > 0) st = lib_.wordIndex().indexRange(first_, last_);
  }
  // Let go on success and on failure alike, before the index's own insert trigger returns.
  build_.reset();
  if (indexSeconds)
    *indexSeconds += std::chrono::duration<double>(Clock::now() - indexing).count() - besides;
  if (!st) return st;
  // If this fails, suspended_ stays true, so the run still counts the trigger as missing.
  st = lib_.wordIndex().resumeOnInsert();
  if (st) suspended_ = false;
  return st;
}

Status RecordTable::importInto(std::vector<RecordData>& records, std::vector<RecNo>* created,
                               const ProgressFn& progress, double* indexSeconds, ImportRun* run) {
  // Below 64 records the insert trigger indexes each row as it is added. From 64 on the trigger is
  // suspended and the new rows are indexed together at the end.
  constexpr std::size_t kBulkFrom = 64;
  const std::int64_t now = lib_.now();
  std::vector<RecNo> numbers;
  numbers.reserve(records.size());
  // Notes that this part, and not an earlier one, dropped the trigger. Only then does a rollback
  // of this part bring it back and make run->suspended_ false again.
  bool suspendedHere = false;
  Status status = lib_.write([&]() -> Status {
    Status st;
    // A run's parts all go the bulk way, whatever their size: the run indexes them.
    const bool bulk = run || records.size() >= kBulkFrom;
    // Lifted only inside this transaction: a rollback or a crash puts it back.
    if (bulk && !(run && run->suspended_)) {
      st = lib_.wordIndex().suspendOnInsert();
      if (!st) return st;
      if (run) {
        run->suspended_ = true;
        suspendedHere = true;
      }
    }
    SqliteStatement* insert = lib_.statement(insertRecordSql(), st);
    if (!insert) return st;
    std::optional<RecordEncodingPipeline> encoded;
    if (bulk) encoded.emplace(records);
    // A large import is word-indexed on other threads while it is stored,
    // from the very text the insert binds; a run's index is built across its
    // parts, in temporary files, since it may be far larger than one part's.
    std::optional<WordIndexBuild> own;
    WordIndexBuild* index = nullptr;
    // Later parts of a run feed the build it already has, however small they are. A new one is
    // started only while first_ is 0: once a part has been stored without a build, one begun now
    // would lack that part's words, and finish() indexes the stored rows instead.
    if (run && run->build_) {
      index = run->build_.get();
    } else if (bulk && records.size() >= static_cast<std::size_t>(WordIndexBuild::kParallelFrom) &&
               !(run && run->first_ > 0)) {
      if (run) {
        auto made = std::make_unique<WordIndexBuild>(lib_);
        // The size of the whole run is not known yet, so the largest value is passed. If start()
        // fails, `index` stays null and the import goes on, with the indexing done from the stored
        // rows.
        if (made->start(SIZE_MAX)) run->build_ = std::move(made);
        index = run->build_.get();
      } else {
        own.emplace(lib_);
        if (own->start(records.size())) index = &*own;
      }
    }
    constexpr std::size_t kBlock = RecordEncodingPipeline::kBlock;
    for (std::size_t i = 0; i < records.size(); ++i) {
      // Asked before records 0, 100, 200 and so on. Answering false returns an error from the
      // transaction, which takes back the rows already inserted.
      if (progress && i % 100 == 0 && !progress(i, records.size()))
        return Status::error(HVServices::kErrCancelled,
                             "The import was cancelled; nothing was added.");
      st = insertOne(records[i], now, *insert, encoded ? &encoded->at(i) : nullptr, !run);
      if (!st) return st;
      numbers.push_back(records[i].recno);
      // Rows go to the index a block at a time, when the block's last record is stored and has its
      // number. For 600 records that is at i = 255, 511 and 599, covering 0-255, 256-511 and
      // 512-599.
      if (index && ((i + 1) % kBlock == 0 || i + 1 == records.size()))
        index->add(indexedRows(records, i - i % kBlock, i, encoded->block()));
    }
    // A run just notes the range of its numbers: first_ is set once, and last_ moves on with each
    // part. The indexing waits for finish().
    if (run && !numbers.empty()) {
      if (run->first_ == 0) run->first_ = numbers.front();
      run->last_ = numbers.back();
    } else if (bulk && !numbers.empty()) {
      // New numbers are increasing and the ones in between belong to nobody
      // else: one pass indexes them all.
      const auto indexing = std::chrono::steady_clock::now();
      st = index ? lib_.wordIndex().indexRange(numbers.front(), numbers.back(), *index)
                 : lib_.wordIndex().indexRange(numbers.front(), numbers.back());
      if (indexSeconds)
        *indexSeconds +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - indexing).count();
      if (!st) return st;
    }
    // A run leaves the trigger suspended for its next part, and finish() puts it back. A single
    // import restores it before its own transaction ends.
    if (bulk && !run) {
      st = lib_.wordIndex().resumeOnInsert();
      if (!st) return st;
    }
    if (progress && !progress(records.size(), records.size()))
      return Status::error(HVServices::kErrCancelled,
                           "The import was cancelled; nothing was added.");
    return Status::ok();
  });
  if (!status) {
    // The numbers belonged to rows that were rolled back. Left in place, they could be taken for
    // existing records.
    for (auto& record : records)
      record.recno = 0;
    // The part's rollback put back the trigger it had dropped.
    if (suspendedHere) run->suspended_ = false;
    return status;
  }
  if (created) *created = std::move(numbers);
  return status;
}

Status RecordTable::copyFrom(Library& source, const std::vector<RecNo>& recnos,
                             std::vector<RecNo>* created, const ProgressFn& progress) {
  if (created) created->clear();
  if (&source == &lib_) {
    // Within one library: through values, as any import.
    std::vector<RecordData> copies;
    copies.reserve(recnos.size());
    // One read transaction around the loop, so that all copies come from the same state of the
    // library even if another connection saves meanwhile.
    Status st = lib_.read([&]() -> Status {
      for (RecNo recno : recnos) {
        RecordData r;
        Status one = read(recno, r);
        if (!one) return one;
        // With number, guid and dates cleared, insertOne() gives the copy new ones. The foreign
        // key goes as well, since a copy made here did not come from another library.
        r.recno = 0;
        r.guid.clear();
        r.added = r.modified = 0;
        r.foreignKey = {};
        copies.push_back(std::move(r));
      }
      return Status::ok();
    });
    if (!st) return st;
    return importRecords(copies, created, progress);
  }
  // Asked before the source is attached, so a library that cannot be written is refused with
  // nothing to undo.
  Status status = lib_.requireWritable();
  if (!status) return status;
  if (!source.isOpen())
    return Status::error(HVServices::kErrGeneric, "The source library is closed.");
  // The source is read through this connection: rows go from file to file as
  // they are stored.
  (void)source.checkpoint(false);
  SqliteStatement attach;
  status = lib_.db().prepare("ATTACH DATABASE ?1 AS src", attach);
  if (!status) return status;
  attach.bindText(1, source.path().string());
  status = attach.run("read the source library");
  if (!status) return status;
  attach.reset();
  // Detaches the source on every way out from here on, errors included. It is declared outside the
  // write() below, so it runs after that transaction has ended; SQLite does not detach a database
  // in the middle of one.
  struct Detach {
    Library& lib;
    ~Detach() { (void)lib.db().exec("DETACH DATABASE src"); }
  } detach{lib_};

  const std::int64_t now = lib_.now();
  std::vector<RecNo> made;
  made.reserve(recnos.size());
  status = lib_.write([&]() -> Status {
    Status st;
    // The same threshold as kBulkFrom in importInto().
    const bool bulk = recnos.size() >= 64;
    if (bulk) {
      st = lib_.wordIndex().suspendOnInsert();
      if (!st) return st;
    }
    SqliteStatement row, runs, exists;
    // A record deleted for good whose row waits to be removed is no record.
    // (A library too old for that list, opened read-only, has none of them.)
    st = lib_.db().prepare(
        "SELECT 1 FROM src.sqlite_schema WHERE type='table' AND name='record_purge'", exists);
    if (!st) return st;
    const bool sourcePurges = exists.next(st, "read the source library");
    exists.reset();
    // Both halves take the field columns from the same Schema::fieldColumns(), so values go from
    // column to column without being decoded. ?2 is used for both dates and ?3 is a new guid. The
    // foreign key is not among the columns and is not copied.
    st = lib_.db().prepare(
        "INSERT INTO record(ref_type, added, modified, trashed, guid," + Schema::fieldColumns() +
            ") SELECT ref_type, ?2, ?2, 0, ?3," + Schema::fieldColumns() +
            " FROM src.record WHERE recno=?1" +
            (sourcePurges ? " AND recno NOT IN (SELECT recno FROM src.record_purge)" : ""),
        row);
    if (st)
      st = lib_.db().prepare(
          "INSERT INTO record_runs(recno, field_id, runs) SELECT ?2, field_id, runs"
          " FROM src.record_runs WHERE recno=?1",
          runs);
    if (!st) return st;
    for (std::size_t i = 0; i < recnos.size(); ++i) {
      if (progress && i % 100 == 0 && !progress(i, recnos.size()))
        return Status::error(HVServices::kErrCancelled,
                             "The copy was cancelled; nothing was copied.");
      // These statements are used without a Scope, so they are reset by hand before the next
      // record is bound.
      row.reset();
      row.bindInt(1, recnos[i]);
      row.bindInt(2, now);
      row.bindText(3, lib_.uuids().next());
      st = row.run("copy record");
      if (!st) return st;
      // The SELECT found no row: the number does not exist in the source or is on its purge list.
      // One such number cancels the whole copy.
      if (lib_.db().changes() == 0)
        return Status::error(HVServices::kErrNoProperty,
                             "The source library has no record " + std::to_string(recnos[i]) + ".");
      // Needed as the new owner of the styles, and read before the INSERT into record_runs can
      // change the last inserted id.
      const RecNo recno = lib_.db().lastInsertId();
      runs.reset();
      runs.bindInt(1, recnos[i]);
      runs.bindInt(2, recno);
      st = runs.run("copy styles");
      if (!st) return st;
      made.push_back(recno);
      ChangeNotice notice;
      notice.kind = ChangeNotice::Kind::RecordCreated;
      notice.recno = recno;
      lib_.notify(notice);
    }
    if (progress && !progress(recnos.size(), recnos.size()))
      return Status::error(HVServices::kErrCancelled,
                           "The copy was cancelled; nothing was copied.");
    if (bulk && !made.empty()) {
      // New numbers are increasing; the ones in between belong to nobody else.
      st = lib_.wordIndex().indexRange(*std::min_element(made.begin(), made.end()),
                                       *std::max_element(made.begin(), made.end()));
      if (!st) return st;
      st = lib_.wordIndex().resumeOnInsert();
      if (!st) return st;
    }
    return Status::ok();
  });
  if (status && created) *created = std::move(made);
  return status;
}

Status RecordTable::read(RecNo recno, RecordData& out) {
  Status status;
  SqliteStatement* st = lib_.statement(selectRecordSql(), status);
  if (!st) return status;
  {
    SqliteStatement::Scope scope(*st);
    st->bindInt(1, recno);
    // next() answers false both for no row and for a failure, and `status` tells them apart: still
    // ok means the record does not exist. Other reads in this file use the same test.
    if (!st->next(status, "read record")) return status ? noRecord(recno) : status;
    out = recordHead(recno, *st);
    for (int slot = 0; slot < static_cast<int>(Fields::kStoredCount); ++slot) {
      const std::string_view text = st->columnText(kFirstFieldColumn + slot);
      // A field without text stays out of the map, which is to hold only fields that have some.
      // The rest arrive in ascending id order, so the hint at the end is right each time.
      if (text.empty()) continue;
      out.fields.emplace_hint(out.fields.end(), Fields::idAtSlot(slot),
                              StyledText(TextCodec::toWide(text)));
    }
  }
  SqliteStatement* runs =
      lib_.statement("SELECT field_id, runs FROM record_runs WHERE recno=?1", status);
  if (!runs) return status;
  SqliteStatement::Scope scope(*runs);
  runs->bindInt(1, recno);
  return runs->each("read record styles", [&] {
    // Styles are laid over text already read. A row for a field that has no text is passed over.
    auto it = out.fields.find(static_cast<FieldId>(runs->columnInt(0)));
    if (it != out.fields.end()) {
      // A damaged style blob costs the styles, never the text.
      (void)it->second.decodeRuns(runs->columnBlob(1));
    }
  });
}

Status RecordTable::readAhead(const std::vector<RecNo>& recnos, const std::vector<FieldId>& ids,
                              std::vector<RecordData>& out) {
  out.clear();
  // One entry per number asked, in the order asked, whatever order the rows arrive in.
  out.resize(recnos.size());
  if (recnos.empty()) return Status::ok();
  std::string sql = "SELECT r.recno, r.ref_type, r.added, r.modified, r.trashed, r.guid";
  for (FieldId id : ids) {
    if (!Fields::isStored(id)) return badField(id);
    // Two columns per field, the text and then its styles. The subquery gives NULL for a field
    // without styles, so the record's row still appears.
    sql += ",r." + Schema::columnName(id) +
           ",(SELECT runs FROM record_runs WHERE recno=r.recno AND field_id=" + std::to_string(id) +
           ")";
  }
  sql +=
      " FROM record r WHERE r.recno IN (SELECT value FROM json_each(?1))"
      " AND NOT EXISTS (SELECT 1 FROM record_purge WHERE recno=r.recno)";
  Status status;
  SqliteStatement* st = lib_.statement(sql, status);
  if (!st) return status;
  const std::vector<std::pair<RecNo, std::size_t>> where = placesByNumber(recnos);
  std::vector<bool> found(recnos.size());
  const std::string numbers = jsonNumbers(recnos);
  SqliteStatement::Scope scope(*st);
  st->bindTextInPlace(1, numbers);
  status = st->each("read records", [&] {
    const RecNo recno = st->columnInt(0);
    // The search finds the first place of the number, and just that place is filled. The numbers
    // must therefore be distinct: a second mention would count as not found below.
    const auto it =
        std::lower_bound(where.begin(), where.end(), std::pair<RecNo, std::size_t>(recno, 0));
    if (it == where.end() || it->first != recno) return;
    RecordData& r = out[it->second];
    found[it->second] = true;
    r.recno = recno;
    r.refType = static_cast<TypeId>(st->columnInt(1));
    r.added = st->columnInt(2);
    r.modified = st->columnInt(3);
    r.trashed = st->columnInt(4) != 0;
    r.guid = std::string(st->columnText(5));
    for (std::size_t f = 0; f < ids.size(); ++f) {
      // Six head columns come first, so field 0 has its text in column 6 and styles in 7, and
      // field 1 in 8 and 9.
      const int column = 6 + 2 * static_cast<int>(f);
      const std::string_view text = st->columnText(column);
      if (text.empty()) continue;
      StyledText value(TextCodec::toWide(text));
      if (!st->columnIsNull(column + 1)) (void)value.decodeRuns(st->columnBlob(column + 1));
      r.fields.emplace_hint(r.fields.end(), ids[f], std::move(value));
    }
  });
  if (!status) return status;
  // One missing record fails the whole call, unlike readFieldsOf(), which leaves its place empty.
  for (std::size_t i = 0; i < recnos.size(); ++i)
    if (!found[i]) return noRecord(recnos[i]);
  return Status::ok();
}

Status RecordTable::readField(RecNo recno, FieldId id, StyledText& out) {
  // Cleared first, so that after an error the caller does not hold the value of an earlier read.
  out.clear();
  if (!Fields::isStored(id)) return badField(id);
  Status status;
  SqliteStatement* st =
      lib_.statement("SELECT r." + Schema::columnName(id) +
                         ", (SELECT runs FROM record_runs WHERE recno=r.recno AND field_id=?2)"
                         " FROM record r WHERE r.recno=?1"
                         " AND NOT EXISTS (SELECT 1 FROM record_purge WHERE recno=?1)",
                     status);
  if (!st) return status;
  SqliteStatement::Scope scope(*st);
  st->bindInt(1, recno);
  st->bindInt(2, id);
  if (!st->next(status, "read field")) return status ? noRecord(recno) : status;
  out = StyledText(TextCodec::toWide(st->columnText(0)));
  if (!st->columnIsNull(1)) (void)out.decodeRuns(st->columnBlob(1));
  return Status::ok();
}

std::string RecordTable::fieldsColumns(const std::vector<FieldId>& ids, Status& status) const {
  // Returns the SELECT without its FROM, so that callers can add columns of their own before
  // kRecordFrom or kRecordsFrom. The ids are checked first because they become part of the SQL; on
  // a bad one the result is empty and `status` says why.
  std::string sql = kRecordHeadColumns;
  for (FieldId id : ids) {
    if (!Fields::isStored(id)) {
      status = badField(id);
      return {};
    }
    sql += ",r." + Schema::columnName(id) +
           ",(SELECT runs FROM record_runs WHERE recno=r.recno AND field_id=" + std::to_string(id) +
           ")";
  }
  status = Status::ok();
  return sql;
}

void RecordTable::fieldsOfRow(SqliteStatement& st, const std::vector<FieldId>& ids,
                              RecordData& out) {
  for (std::size_t f = 0; f < ids.size(); ++f) {
    // Text and styles alternate after the head, so the third field asked, f = 2, has its text in
    // column 12 and its styles in 13. fieldsColumns() must keep this layout.
    const int column = kFirstFieldColumn + 2 * static_cast<int>(f);
    const std::string_view text = st.columnText(column);
    if (text.empty()) continue;
    StyledText value(TextCodec::toWide(text));
    // A damaged style blob costs the styles, never the text.
    if (!st.columnIsNull(column + 1)) (void)value.decodeRuns(st.columnBlob(column + 1));
    out.fields.insert_or_assign(ids[f], std::move(value));
  }
}

Status RecordTable::readFields(RecNo recno, const std::vector<FieldId>& ids, RecordData& out) {
  // A statement of its own per list of fields: a list's rows ask the same fields again.
  Status status;
  const std::string sql = fieldsColumns(ids, status);
  if (!status) return status;
  SqliteStatement* st = lib_.statement(sql + kRecordFrom, status);
  if (!st) return status;
  SqliteStatement::Scope scope(*st);
  st->bindInt(1, recno);
  if (!st->next(status, "read record")) return status ? noRecord(recno) : status;
  // Replaces the whole record, so fields left in `out` by an earlier read do not mix with those
  // asked for now.
  out = recordHead(recno, *st);
  fieldsOfRow(*st, ids, out);
  return Status::ok();
}

Status RecordTable::readFieldsOf(const std::vector<RecNo>& recnos, const std::vector<FieldId>& ids,
                                 std::vector<std::optional<RecordData>>& out) {
  // A record that is missing or deleted for good keeps an empty optional at its place, and the
  // call still succeeds.
  out.assign(recnos.size(), std::nullopt);
  if (recnos.empty()) return Status::ok();
  Status status;
  const std::string sql = fieldsColumns(ids, status);
  if (!status) return status;
  // One statement for them all: SQLite takes its read lock (and looks at the log) once, not
  // once for each record's statement.
  SqliteStatement* st = lib_.statement(sql + ",r.recno" + kRecordsFrom, status);
  if (!st) return status;
  const std::vector<std::pair<RecNo, std::size_t>> where = placesByNumber(recnos);
  // The record number is added after the fields so that the head and field columns keep the places
  // recordHead() and fieldsOfRow() expect. With 3 fields it is column 14.
  const int recnoColumn = kFirstFieldColumn + 2 * static_cast<int>(ids.size());
  const std::string numbers = jsonNumbers(recnos);
  SqliteStatement::Scope scope(*st);
  st->bindTextInPlace(1, numbers);
  return st->each("read records", [&] {
    const RecNo recno = st->columnInt(recnoColumn);
    RecordData record = recordHead(recno, *st);
    fieldsOfRow(*st, ids, record);
    // A record asked twice is given twice.
    auto it = std::lower_bound(where.begin(), where.end(), std::pair<RecNo, std::size_t>(recno, 0));
    for (; it != where.end() && it->first == recno; ++it)
      out[it->second] = record;
  });
}

Status RecordTable::state(RecNo recno, bool& exists, bool& trashed) {
  // A missing record is not an error here: the status is ok and `exists` stays false. One on the
  // purge list counts as missing although its row is still there.
  exists = trashed = false;
  Status status;
  SqliteStatement* st = lib_.statement(
      "SELECT trashed FROM record WHERE recno=?1"
      " AND NOT EXISTS (SELECT 1 FROM record_purge WHERE recno=?1)",
      status);
  if (!st) return status;
  SqliteStatement::Scope scope(*st);
  st->bindInt(1, recno);
  if (st->next(status, "read record")) {
    exists = true;
    trashed = st->columnInt(0) != 0;
  }
  return status;
}

Status RecordTable::foreignKey(RecNo recno, ForeignKey& out) {
  out = ForeignKey{};
  bool exists = false, trashed = false;
  // Most likely a record has no row in record_fkey simply because it has no key, so its existence
  // is checked separately. A record without a key gives an empty key and success; an unknown
  // number gives an error.
  Status status = state(recno, exists, trashed);
  if (!status) return status;
  if (!exists) return noRecord(recno);
  SqliteStatement* st =
      lib_.statement("SELECT key, db_id, stamp FROM record_fkey WHERE recno=?1", status);
  if (!st) return status;
  SqliteStatement::Scope scope(*st);
  st->bindInt(1, recno);
  if (st->next(status, "read foreign key")) {
    out.key = std::string(st->columnText(0));
    out.dbId = std::string(st->columnText(1));
    out.stamp = std::string(st->columnText(2));
  }
  return status;
}

// Expects the caller to have a transaction open and to have validated the field ids. `before` may
// be null when the old values are not at hand.
Status RecordTable::writeChanges(const RecordData& record, const std::vector<FieldId>& fields,
                                 bool typeChanged, std::int64_t now, const RecordData* before,
                                 bool keepStatement) {
  if (fields.empty() && !typeChanged) return Status::ok();
  Status st;
  // The index is told about the change in the same transaction as the save, and only if the words
  // of an indexed field may differ. A change of type alone skips it.
  if (std::any_of(fields.begin(), fields.end(), [](FieldId id) { return Fields::isIndexed(id); })) {
    st = wordsLater(record.recno);
    if (!st) return st;
  }
  // Only the columns that changed: a save never writes back what it merely read.
  // The type only when it changed: another connection may have changed it.
  std::string sql =
      typeChanged ? "UPDATE record SET ref_type=?2, modified=?3" : "UPDATE record SET modified=?3";
  // The parameter numbers are fixed: ?1 the record, ?2 the type, ?3 the time, fields from ?4.
  // Without a type change ?2 is absent from the text and must not be bound, and the others keep
  // their numbers.
  for (std::size_t i = 0; i < fields.size(); ++i)
    sql += "," + Schema::columnName(fields[i]) + "=?" + std::to_string(4 + i);
  sql += " WHERE recno=?1";
  // One or two fields is what an edit saves, and a batch mostly changes the
  // same columns: those statements are kept.
  SqliteStatement once;
  SqliteStatement* upd = nullptr;
  if (fields.size() <= 2 || keepStatement) {
    upd = lib_.statement(sql, st);
  } else {
    st = lib_.db().prepare(sql, once);
    upd = &once;
  }
  if (!st) return st;
  {
    SqliteStatement::Scope scope(*upd);
    upd->bindInt(1, record.recno);
    if (typeChanged) upd->bindInt(2, record.refType);
    upd->bindInt(3, now);
    std::string scratch;
    for (std::size_t i = 0; i < fields.size(); ++i)
      bindField(*upd, static_cast<int>(4 + i), record.field(fields[i]), scratch);
    st = upd->run("save record");
    if (!st) return st;
  }
  // Has to be asked before the style statements run, since they would replace the count.
  if (lib_.db().changes() == 0) return noRecord(record.recno);
  std::uint32_t what = typeChanged ? ChangeNotice::kType : 0;
  static const StyledText kEmpty;
  // Without `before` the old styles are unknown, so writeFieldRuns() runs for each changed field,
  // even when the new value is plain and there may be nothing to remove.
  for (FieldId id : fields) {
    what |= ChangeNotice::bitFor(id);
    const StyledText* value = record.field(id);
    // Plain text before and after: there are no styles to write or drop.
    if (before) {
      const StyledText* was = before->field(id);
      if ((!was || was->isPlain()) && (!value || value->isPlain())) continue;
    }
    st = writeFieldRuns(record.recno, id, value ? *value : kEmpty);
    if (!st) return st;
  }
  ChangeNotice notice;
  notice.kind = ChangeNotice::Kind::RecordChanged;
  notice.recno = record.recno;
  notice.what = what;
  // Names the field when it is the only one; for several, the bits in `what` have to do.
  if (fields.size() == 1) notice.field = fields.front();
  lib_.notify(notice);
  return Status::ok();
}

Status RecordTable::update(const RecordData& record) {
  Status status = validate(record);
  if (!status) return status;
  const std::int64_t now = lib_.now();
  return lib_.write([&]() -> Status {
    RecordData old;
    // Read inside the transaction that writes, so no other connection can save between the
    // comparison and the update.
    Status st = read(record.recno, old);
    if (!st) return st;
    // Compare field by field: nothing changed means nothing written.
    std::vector<FieldId> changed;
    // Goes through every stored slot, not just the fields the record has. A field missing from
    // `record` is compared as empty and so cleared in the library.
    for (int slot = 0; slot < static_cast<int>(Fields::kStoredCount); ++slot) {
      const FieldId id = Fields::idAtSlot(slot);
      if (!sameValue(old.field(id), record.field(id))) changed.push_back(id);
    }
    return writeChanges(record, changed, old.refType != record.refType, now);
  });
}

Status RecordTable::update(const RecordData& record, const RecordData& base) {
  Status status = validate(record);
  if (!status) return status;
  // A base of another record says nothing about what was edited here, so the whole record is
  // compared with the stored one instead.
  if (base.recno != record.recno) return update(record);
  const std::int64_t now = lib_.now();
  return lib_.write([&]() -> Status {
    // What this edit changed, against what it started from.
    std::vector<FieldId> edited;
    // Two passes: the first finds fields added or altered, the second those removed. With base
    // {A:x, B:y} and record {A:z}, they give A and then B. No field is found twice, because the
    // second pass takes just those the record lacks.
    for (const auto& [id, value] : record.fields)
      if (!sameValue(base.field(id), &value)) edited.push_back(id);
    for (const auto& [id, value] : base.fields)
      if (!record.field(id) && !value.empty()) edited.push_back(id);
    // Back to id order, so that edits of the same fields produce the same statement text.
    std::sort(edited.begin(), edited.end());
    const bool typeEdited = base.refType != record.refType;
    if (edited.empty() && !typeEdited) return Status::ok();

    // Another connection may have saved this record since it was read: its
    // changes stay, and one to a field this edit changed too is a conflict
    // unless both arrived at the same value. Only the edited fields are read.
    std::vector<FieldId> toWrite;
    std::vector<FieldId> conflicts;
    Status st;
    for (FieldId id : edited) {
      StyledText current;
      st = readField(record.recno, id, current);
      if (!st) return st;
      // Say the edit turned "a" into "b". If the library now holds "b" there is nothing to write,
      // if it still holds "a" the field is written, and if it holds "c" it is a conflict.
      if (sameValue(&current, record.field(id))) continue;
      if (!sameValue(&current, base.field(id)))
        conflicts.push_back(id);
      else
        toWrite.push_back(id);
    }
    bool typeChanged = false;
    if (typeEdited) {
      SqliteStatement* type = lib_.statement("SELECT ref_type FROM record WHERE recno=?1", st);
      if (!type) return st;
      SqliteStatement::Scope scope(*type);
      type->bindInt(1, record.recno);
      if (!type->next(st, "read record")) return st ? noRecord(record.recno) : st;
      const auto currentType = static_cast<TypeId>(type->columnInt(0));
      // The same three cases for the type. If the other connection already chose the same type,
      // typeChanged stays false and the column is left alone.
      if (currentType != base.refType && currentType != record.refType)
        conflicts.push_back(Fields::kType);
      typeChanged = currentType != record.refType;
    }
    // Checked after all edited fields have been looked at and before the first write, so an edit
    // is saved whole or not at all.
    if (!conflicts.empty())
      return Status::error(
          HVServices::kErrRecordLocked,
          "The reference " + std::to_string(record.recno) + " in the library " +
              quotedName(lib_.path()) +
              " was changed elsewhere since it was opened, in the same fields as this edit."
              " Nothing was saved; open the reference again to see the other change.");
    // Someone else already saved the very same values, so the modified time is left as it is and
    // no notice is sent.
    if (toWrite.empty() && !typeChanged) return Status::ok();
    return writeChanges(record, toWrite, typeChanged, now);
  });
}

// Opens no transaction of its own: the caller reads `before` and calls this within one. Passing
// `before` on lets writeChanges() skip styles for text that was and stays plain, and the last
// argument keeps the statement for the next record of the batch.
Status RecordTable::writeEdited(const RecordData& before, const RecordData& after, bool& changed) {
  changed = false;
  Status status = validate(after);
  if (!status) return status;
  std::vector<FieldId> ids;
  for (int slot = 0; slot < static_cast<int>(Fields::kStoredCount); ++slot) {
    const FieldId id = Fields::idAtSlot(slot);
    if (!sameValue(before.field(id), after.field(id))) ids.push_back(id);
  }
  const bool typeChanged = before.refType != after.refType;
  if (ids.empty() && !typeChanged) return Status::ok();
  status = writeChanges(after, ids, typeChanged, lib_.now(), &before, true);
  // Set from the result, so a failed save is not counted as a change.
  changed = status.isOk();
  return status;
}

Status RecordTable::addSqlFunctions(SqliteConnection& db) {
  // The batch UPDATEs of RecordBatchWriter call this function by name, so a connection must have
  // it before they can be prepared.
  return SqliteEditedColumns::addFunction(db);
}

Status RecordTable::wordsLater(RecNo recno) {
  // The word index writes a change's words at its commit and merges its
  // segments there now and then; merging into a large library's main
  // segment reads and writes megabytes, and the edit would wait for it.
  // Listed as stale, the record is read directly by searches until the next
  // idle turn indexes it again: found at once, the index's work done at idle.
  return lib_.wordIndex().markStale(recno);
}

Status RecordTable::setFieldNoTxn(RecNo recno, FieldId id, const StyledText& value, bool& changed) {
  changed = false;
  StyledText old;
  // This read also proves that the record exists: an unknown number ends here, and the UPDATE
  // below needs no check of its row count.
  Status status = readField(recno, id, old);
  if (!status) return status;
  if (sameValue(&old, &value)) return Status::ok();
  if (Fields::isIndexed(id)) {
    status = wordsLater(recno);
    if (!status) return status;
  }
  SqliteStatement* st = lib_.statement(
      "UPDATE record SET " + Schema::columnName(id) + "=?2, modified=?3 WHERE recno=?1", status);
  if (!st) return status;
  {
    SqliteStatement::Scope scope(*st);
    st->bindInt(1, recno);
    std::string scratch;
    bindField(*st, 2, &value, scratch);
    st->bindInt(3, lib_.now());
    status = st->run("save field");
    if (!status) return status;
  }
  // Run for plain values too, since the old value may have had styles that must go.
  status = writeFieldRuns(recno, id, value);
  if (!status) return status;
  changed = true;
  ChangeNotice notice;
  notice.kind = ChangeNotice::Kind::RecordChanged;
  notice.recno = recno;
  notice.what = ChangeNotice::bitFor(id);
  notice.field = id;
  lib_.notify(notice);
  return Status::ok();
}

Status RecordTable::setField(RecNo recno, FieldId id, const StyledText& value) {
  if (!Fields::isStored(id)) return badField(id);
  return lib_.write([&] {
    bool changed = false;
    return setFieldNoTxn(recno, id, value, changed);
  });
}

Status RecordTable::setFieldForRecords(const std::vector<RecNo>& recnos, FieldId id,
                                       const StyledText& value, std::size_t* changed) {
  if (changed) *changed = 0;
  if (!Fields::isStored(id)) return badField(id);
  std::size_t count = 0;
  // One transaction for the whole list: a number that does not exist undoes the records set before
  // it. The count is handed out only after success.
  Status status = lib_.write([&]() -> Status {
    for (RecNo recno : recnos) {
      bool one = false;
      Status st = setFieldNoTxn(recno, id, value, one);
      if (!st) return st;
      if (one) ++count;
    }
    return Status::ok();
  });
  if (status && changed) *changed = count;
  return status;
}

Status RecordTable::setType(RecNo recno, TypeId type) {
  return lib_.write([&]() -> Status {
    Status status;
    SqliteStatement* st = lib_.statement(
        "UPDATE record SET ref_type=?2, modified=?3 WHERE recno=?1 AND ref_type<>?2", status);
    if (!st) return status;
    SqliteStatement::Scope scope(*st);
    st->bindInt(1, recno);
    st->bindInt(2, type);
    st->bindInt(3, lib_.now());
    status = st->run("change reference type");
    if (!status) return status;
    // No row changed means either the same type already or no such record, and state() tells
    // which. The first is a success without a notice.
    if (lib_.db().changes() == 0) {
      bool exists = false, trashed = false;
      status = state(recno, exists, trashed);
      if (!status) return status;
      return exists ? Status::ok() : noRecord(recno);
    }
    ChangeNotice notice;
    notice.kind = ChangeNotice::Kind::RecordChanged;
    notice.recno = recno;
    notice.what = ChangeNotice::kType;
    lib_.notify(notice);
    return Status::ok();
  });
}

Status RecordTable::setForeignKey(RecNo recno, const ForeignKey& key) {
  return lib_.write([&]() -> Status {
    Status status;
    SqliteStatement* st = lib_.statement(
        key.empty() ? "DELETE FROM record_fkey WHERE recno=?1"
                    : "INSERT INTO record_fkey(recno, key, db_id, stamp) VALUES(?1,?2,?3,?4)"
                      " ON CONFLICT(recno) DO UPDATE SET key=excluded.key, db_id=excluded.db_id,"
                      " stamp=excluded.stamp",
        status);
    if (!st) return status;
    SqliteStatement::Scope scope(*st);
    st->bindInt(1, recno);
    if (!key.empty()) {
      st->bindText(2, key.key);
      st->bindText(3, key.dbId);
      st->bindText(4, key.stamp);
    }
    status = st->run("save foreign key");
    // The database refuses a key for a record that is not there. That failure is turned into the
    // usual message about a missing record.
    if (st->lastFailure() == SqliteStatement::Failure::kForeignKey) return noRecord(recno);
    return status;
  });
}

Status RecordTable::moveTrash(const std::vector<RecNo>& recnos, bool toTrash,
                              std::vector<RecNo>* moved) {
  if (moved) moved->clear();
  std::vector<RecNo> done;
  const std::int64_t now = lib_.now();
  Status status = lib_.write([&]() -> Status {
    Status st;
    SqliteStatement* upd = lib_.statement(
        toTrash ? "UPDATE record SET trashed=1, trashed_at=?2 WHERE recno=?1 AND trashed=0"
                : "UPDATE record SET trashed=0, trashed_at=NULL WHERE recno=?1 AND trashed=1",
        st);
    if (!upd) return st;
    for (RecNo recno : recnos) {
      {
        SqliteStatement::Scope scope(*upd);
        upd->bindInt(1, recno);
        if (toTrash) upd->bindInt(2, now);
        st = upd->run(toTrash ? "move to trash" : "restore from trash");
        if (!st) return st;
      }
      // Nothing changed, so the record is either missing, which undoes the whole move, or already
      // on the side asked for. In that case it gets no notice and is left out of `moved`.
      if (lib_.db().changes() == 0) {
        bool exists = false, trashed = false;
        st = state(recno, exists, trashed);
        if (!st) return st;
        if (!exists) return noRecord(recno);
        continue;
      }
      done.push_back(recno);
      ChangeNotice notice;
      notice.kind = toTrash ? ChangeNotice::Kind::RecordPutInTrash
                            : ChangeNotice::Kind::RecordSalvagedFromTrash;
      notice.recno = recno;
      lib_.notify(notice);
    }
    return Status::ok();
  });
  // Handed out only once the transaction has succeeded, so `moved` never names records whose move
  // was undone.
  if (status && moved) *moved = std::move(done);
  return status;
}

Status RecordTable::moveToTrash(const std::vector<RecNo>& recnos, std::vector<RecNo>* moved) {
  return moveTrash(recnos, true, moved);
}

Status RecordTable::restore(const std::vector<RecNo>& recnos, std::vector<RecNo>* restored) {
  return moveTrash(recnos, false, restored);
}

// The numbers are gathered in a temporary table, looked up, reported, and then handled together by
// the SQL at the end. There the trash mark must be set before the records are listed in
// record_purge, because the row of a listed record is frozen against changes.
Status RecordTable::remove(const std::vector<RecNo>& recnos, std::vector<RecNo>* removed) {
  if (removed) removed->clear();
  std::vector<RecNo> done;
  Status status = lib_.write([&]() -> Status {
    // The records leave every list, search and read now; their rows, and with
    // them their words in the word index, go at idle (purgeStep).
    Status st = lib_.db().exec(
        "CREATE TEMP TABLE IF NOT EXISTS removal(recno INTEGER PRIMARY KEY, trashed INTEGER);"
        " DELETE FROM temp.removal;");
    if (!st) return st;
    SqliteStatement* add =
        lib_.statement("INSERT OR IGNORE INTO temp.removal(recno) VALUES(?1)", st);
    if (!add) return st;
    for (RecNo recno : recnos) {
      SqliteStatement::Scope scope(*add);
      add->bindInt(1, recno);
      st = add->run("delete records");
      if (!st) return st;
    }
    // Looked up record by record: as a join (UPDATE ... FROM record) the planner walks the
    // whole record table, so emptying a trash of fixed size cost more as the library grew.
    st = lib_.db().exec(
        "UPDATE temp.removal SET trashed=(SELECT r.trashed FROM record r"
        " WHERE r.recno=removal.recno"
        " AND NOT EXISTS (SELECT 1 FROM record_purge p WHERE p.recno=r.recno))");
    if (!st) return st;
    // Each record found: whether it is in the trash, or gone already.
    enum class Found { InLibrary, InTrash, Done };
    std::unordered_map<RecNo, Found> found;
    {
      SqliteStatement* read =
          lib_.statement("SELECT recno, trashed FROM temp.removal WHERE trashed IS NOT NULL", st);
      if (!read) return st;
      SqliteStatement::Scope scope(*read);
      st = read->each("delete records", [&] {
        found.emplace(read->columnInt(0),
                      read->columnInt(1) != 0 ? Found::InTrash : Found::InLibrary);
      });
      if (!st) return st;
    }
    done.reserve(found.size());
    // Walks the caller's list rather than the table, so notices and `removed` follow the caller's
    // order. An unknown number returns an error and undoes the deletion as a whole.
    for (RecNo recno : recnos) {
      auto it = found.find(recno);
      if (it == found.end()) return noRecord(recno);
      // Named twice in the list: already gone with the first.
      if (it->second == Found::Done) continue;
      done.push_back(recno);
      ChangeNotice notice;
      notice.kind = ChangeNotice::Kind::RecordDeleted;
      notice.recno = recno;
      // Taken from the value read before the final SQL sets the trash mark, so it tells where the
      // record was when it was deleted.
      notice.inTrash = it->second == Found::InTrash;
      lib_.notify(notice);
      it->second = Found::Done;
    }
    // Their group memberships and the sort keys kept for their runs go now,
    // so that no group holds them and no kept key outlives them. Those deleted
    // straight from the library get the trash mark, so that readers that go by
    // it alone (finding duplicates) pass over them too.
    return lib_.db().exec(
        "DELETE FROM temp.removal WHERE trashed IS NULL;"
        " UPDATE record SET trashed=1 WHERE recno IN (SELECT recno FROM temp.removal WHERE "
        "trashed=0);"
        " INSERT INTO record_purge(recno) SELECT recno FROM temp.removal;"
        " DELETE FROM grp_member WHERE recno IN (SELECT recno FROM temp.removal);"
        " DELETE FROM sort_key_block WHERE block IN (SELECT DISTINCT recno >> 8 FROM temp.removal);"
        " DELETE FROM temp.removal;");
  });
  if (status && removed) *removed = std::move(done);
  return status;
}

Status RecordTable::purgeStep(std::size_t limit, std::size_t* purged) {
  if (purged) *purged = 0;
  std::int64_t waiting = 0;
  Status status = purgeCount(waiting);
  if (!status || waiting == 0) return status;  // nothing to do writes nothing
  std::size_t count = 0;
  // Deletes at most `limit` rows, lowest numbers first, so a caller can work off a long list in
  // short transactions and call again while something is waiting.
  status = lib_.write([&]() -> Status {
    Status st;
    SqliteStatement* del = lib_.statement(
        "DELETE FROM record WHERE recno IN"
        " (SELECT recno FROM record_purge ORDER BY recno LIMIT ?1)",
        st);
    if (!del) return st;
    SqliteStatement::Scope scope(*del);
    del->bindInt(1, static_cast<std::int64_t>(limit));
    st = del->run("delete records");
    if (!st) return st;
    // Read before the statement below, which would replace the count.
    count = static_cast<std::size_t>(lib_.db().changes());
    // Each slice leaves an index segment; the idle turns merge them afterwards.
    return lib_.db().exec(
        "INSERT INTO meta(key, value) VALUES('fts_merge', 1)"
        " ON CONFLICT(key) DO UPDATE SET value=1");
  });
  if (status && purged) *purged = count;
  return status;
}

Status RecordTable::purgeCount(std::int64_t& out) {
  out = 0;
  Status status;
  SqliteStatement* st = lib_.statement("SELECT count(*) FROM record_purge", status);
  if (!st) return status;
  SqliteStatement::Scope guard(*st);
  return st->one("count records to delete", out);
}

Status RecordTable::list(RecordScope scope, std::vector<RecNo>& out) {
  out.clear();
  Status status;
  SqliteStatement* st = lib_.statement(
      "SELECT recno FROM record WHERE trashed=?1 AND recno NOT IN"
      " (SELECT recno FROM record_purge) ORDER BY recno",
      status);
  if (!st) return status;
  SqliteStatement::Scope guard(*st);
  st->bindInt(1, scope == RecordScope::Trash ? 1 : 0);
  status = st->each("list records", [&] { out.push_back(st->columnInt(0)); });
  // A failure half way would leave part of a list that looks complete, so it is thrown away.
  if (!status) out.clear();
  return status;
}

Status RecordTable::listFrom(RecordScope scope, RecNo first, std::int64_t limit,
                             std::vector<RecNo>& out) {
  // Reads the list a page at a time. If a page ends with record 250, the next starts at first =
  // 251; going by number and not by offset, it neither repeats nor skips records when earlier ones
  // are deleted in between.
  out.clear();
  Status status;
  SqliteStatement* st = lib_.statement(
      "SELECT recno FROM record WHERE trashed=?1 AND recno>=?2 AND recno NOT IN"
      " (SELECT recno FROM record_purge) ORDER BY recno LIMIT ?3",
      status);
  if (!st) return status;
  SqliteStatement::Scope guard(*st);
  st->bindInt(1, scope == RecordScope::Trash ? 1 : 0);
  st->bindInt(2, first);
  st->bindInt(3, limit);
  status = st->each("list records", [&] { out.push_back(st->columnInt(0)); });
  if (!status) out.clear();
  return status;
}

Status RecordTable::count(RecordScope scope, std::int64_t& out) {
  out = 0;
  Status status;
  SqliteStatement* st = lib_.statement(
      "SELECT count(*) FROM record WHERE trashed=?1 AND recno NOT IN"
      " (SELECT recno FROM record_purge)",
      status);
  if (!st) return status;
  SqliteStatement::Scope guard(*st);
  st->bindInt(1, scope == RecordScope::Trash ? 1 : 0);
  return st->one("count records", out);
}

Status RecordTable::countListed(const std::vector<RecNo>& recnos, RecordScope scope,
                                std::int64_t& out) {
  out = 0;
  // Sorted and stripped of repeats, so the list 4, 4, 9 counts as two records at most.
  std::vector<RecNo> distinct = recnos;
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  Status status;
  // One prepared statement for the whole list, read in one transaction.
  SqliteStatement* st = lib_.statement(
      "SELECT 1 FROM record WHERE recno=?1 AND trashed=?2"
      " AND NOT EXISTS (SELECT 1 FROM record_purge WHERE recno=?1)",
      status);
  if (!st) return status;
  std::int64_t found = 0;
  status = lib_.read([&]() -> Status {
    for (RecNo recno : distinct) {
      // A Scope inside the loop frees the statement for the next number. A number that is missing
      // or in the other scope gives no row and is simply not counted.
      SqliteStatement::Scope guard(*st);
      st->bindInt(1, recno);
      st->bindInt(2, scope == RecordScope::Trash ? 1 : 0);
      Status one;
      if (st->next(one, "count listed records")) ++found;
      if (!one) return one;
    }
    return Status::ok();
  });
  if (status) out = found;
  return status;
}

Status RecordTable::nextNumber(RecNo& out) {
  // A new library answers 1. If numbers up to 120 were handed out and records 101 to 120 are gone,
  // the answer is 121 and not 101, because the sequence remembers numbers already used.
  out = 1;
  Status status;
  SqliteStatement* st = lib_.statement(
      "SELECT max(coalesce((SELECT seq FROM sqlite_sequence WHERE name='record'), 0),"
      " coalesce((SELECT max(recno) FROM record), 0)) + 1",
      status);
  if (!st) return status;
  SqliteStatement::Scope guard(*st);
  return st->one("read next record number", out);
}

}  // namespace OZ::Store
