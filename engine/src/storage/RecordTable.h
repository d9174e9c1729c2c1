#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/src/storage/FieldIds.h"
#include "engine/src/storage/RecordBatchWriter.h"
#include "engine/src/storage/RecordData.h"
#include "engine/src/storage/Status.h"
#include "engine/src/storage/StyledText.h"

namespace OZ::Store {

class Library;
class SqliteConnection;
class SqliteStatement;
class WordIndexBuild;

// Which records of a library: those in the library itself, or those in its trash.
enum class RecordScope { Library = 0, Trash = 1 };

// Called during long operations with the records done so far; false cancels,
// and the operation then changes nothing.
using ProgressFn = std::function<bool(std::size_t done, std::size_t total)>;

// The records of one library.
class RecordTable {
 public:
  explicit RecordTable(Library& library) : lib_(library), batch_(library) {}

  // Adds a record and fills in its number, GUID (when empty) and dates (when 0).
  Status create(RecordData& record);
  // Adds many records in one transaction: all of them, or none when one fails
  // or the progress function cancels. `created` receives their numbers in order.
  // A large batch is word-indexed in one pass before the commit (WordIndex).
  // `indexSeconds`, when given, has the time the word index took on this thread added.
  Status importRecords(std::vector<RecordData>& records, std::vector<RecNo>* created,
                       const ProgressFn& progress = {}, double* indexSeconds = nullptr);

  // Several importRecords calls inside one caller's transaction, word-indexed
  // as one run: the index is built on other threads beside every part and
  // written into the library once, by finish(), before the transaction ends.
  // A part no longer waits for the index of its own records, and the index
  // gets a few large segments in place of many small ones.
  class ImportRun {
   public:
    explicit ImportRun(Library& library);
    ~ImportRun();
    ImportRun(const ImportRun&) = delete;
    ImportRun& operator=(const ImportRun&) = delete;
    // Indexes every record the run stored; `indexSeconds` as importRecords'.
    // `meanwhile`, if given, runs once in the same transaction, beside the
    // index's threads finishing when it can (what goes with the records stored).
    Status finish(double* indexSeconds = nullptr, const std::function<Status()>& meanwhile = {});

   private:
    friend class RecordTable;
    Library& lib_;
    std::unique_ptr<WordIndexBuild> build_;  // started with the first large part
    bool suspended_ = false;                 // the per-row index trigger is dropped
    RecNo first_ = 0, last_ = 0;
  };
  // One part of `run`: stored here, indexed when the run finishes.
  Status importRecords(std::vector<RecordData>& records, std::vector<RecNo>* created,
                       const ProgressFn& progress, ImportRun& run);

  // Copies records of another open library into this one, as new records
  // (numbers, GUIDs and dates of their own), in one transaction and without
  // decoding their text; `created` receives the new numbers in list order.
  Status copyFrom(Library& source, const std::vector<RecNo>& recnos, std::vector<RecNo>* created,
                  const ProgressFn& progress = {});

  Status read(RecNo recno, RecordData& out);
  // Many records' numbers, types, dates, trash marks and GUIDs, each with the
  // fields `ids` alone, in one statement: for a batch edit that reads only the
  // fields it touches (the others through readField). `out` follows `recnos`,
  // which name each record once; one that is not there fails the call.
  Status readAhead(const std::vector<RecNo>& recnos, const std::vector<FieldId>& ids,
                   std::vector<RecordData>& out);
  Status readField(RecNo recno, FieldId id, StyledText& out);
  // One record as read() gives it, with the fields `ids` alone, in one statement: for a
  // reader that shows a few fields of each of many records (the rows of a list).
  Status readFields(RecNo recno, const std::vector<FieldId>& ids, RecordData& out);
  // Many records as readFields gives each, in one statement: for the rows of a list in
  // sight, drawn together. `out` follows `recnos`; a record that is not there (deleted
  // meanwhile) is left empty, the others read.
  Status readFieldsOf(const std::vector<RecNo>& recnos, const std::vector<FieldId>& ids,
                      std::vector<std::optional<RecordData>>& out);
  Status state(RecNo recno, bool& exists, bool& trashed);
  Status foreignKey(RecNo recno, ForeignKey& out);

  // Replaces the type and every stored field with those of `record`; a field
  // absent from it is cleared. No change at all writes nothing.
  Status update(const RecordData& record);
  // Saves an edit of `base` (the record as it was read): only the type and the
  // fields that differ from `base` are written. What another connection changed
  // meanwhile is kept; the same field changed there to another value refuses the
  // save with kErrRecordLocked and changes nothing.
  Status update(const RecordData& record, const RecordData& base);
  // For a batch that has just read `before` in the same transaction and
  // edited a copy of it: writes only the type and the columns that differ (so
  // the word index and the kept sort keys are touched only when a field they
  // hold changed), with their styles, and queues one notice. Nothing differs,
  // nothing is written; `changed` tells which.
  Status writeEdited(const RecordData& before, const RecordData& after, bool& changed);
  using Edit = RecordEdit;
  // writeEdited for many records, each named once, through RecordBatchWriter.
  // `changed` counts the records that differed.
  Status writeEdited(const std::vector<Edit>& edits, std::size_t& changed) {
    return batch_.write(edits, changed);
  }
  Status setField(RecNo recno, FieldId id, const StyledText& value);
  // The same field of many records in one transaction; `changed` counts the
  // records whose value differed.
  Status setFieldForRecords(const std::vector<RecNo>& recnos, FieldId id, const StyledText& value,
                            std::size_t* changed = nullptr);
  Status setType(RecNo recno, TypeId type);
  Status setForeignKey(RecNo recno, const ForeignKey& key);

  // Trash moves: records already where they should be are passed over; a
  // number that names no record fails the whole call.
  Status moveToTrash(const std::vector<RecNo>& recnos, std::vector<RecNo>* moved = nullptr);
  Status restore(const std::vector<RecNo>& recnos, std::vector<RecNo>* restored = nullptr);
  // Deletes for good, with comments, runs, keys and memberships. The records
  // are gone at once from every list, search, count and read; their rows and
  // their words in the word index are removed by purgeStep, at idle.
  Status remove(const std::vector<RecNo>& recnos, std::vector<RecNo>* removed = nullptr);
  // Removes the rows of up to `limit` deleted records in one transaction;
  // `purged` tells how many.
  Status purgeStep(std::size_t limit, std::size_t* purged = nullptr);
  // How many deleted records still wait for purgeStep.
  Status purgeCount(std::int64_t& out);

  // Record numbers in ascending order.
  Status list(RecordScope scope, std::vector<RecNo>& out);
  // Up to `limit` of them, numbered `first` or above.
  Status listFrom(RecordScope scope, RecNo first, std::int64_t limit, std::vector<RecNo>& out);
  Status count(RecordScope scope, std::int64_t& out);
  // How many of the listed records are in the scope now, each counted once.
  Status countListed(const std::vector<RecNo>& recnos, RecordScope scope, std::int64_t& out);
  // The number the next new record will get.
  Status nextNumber(RecNo& out);

  // For a large batch edit, inside its transaction: the triggers that keep a
  // purged record's row frozen and drop the kept sort keys of a changed
  // record run once a row; while they are suspended, writeEdited does their
  // work once a slice. resumeRowTriggers puts them back as they were, before
  // the transaction ends; a rollback puts them back too.
  Status suspendRowTriggers() { return batch_.suspendRowTriggers(); }
  Status resumeRowTriggers() { return batch_.resumeRowTriggers(); }

  // The SQL functions the table's statements use, on a library's connection.
  static Status addSqlFunctions(SqliteConnection& db);

  static Status badField(FieldId id);
  Status noRecord(RecNo recno) const;
  // Every field of the record one the store keeps, or badField.
  static Status validate(const RecordData& record);
  // Two values of a field alike: absent and empty count as the same.
  static bool sameValue(const StyledText* a, const StyledText* b);
  // A list of record numbers as json_each() reads it.
  static std::string jsonNumbers(const std::vector<RecNo>& recnos);

  // A record's columns made ready for the insert, off the writing thread.
  struct EncodedFields;

 private:
  friend class RecordBatchWriter;

  // A record let go once stored (keepGuid false) is given its new guid in the library
  // only.
  Status insertOne(RecordData& record, std::int64_t now, SqliteStatement& insert,
                   const EncodedFields* encoded = nullptr, bool keepGuid = true);
  Status importInto(std::vector<RecordData>& records, std::vector<RecNo>* created,
                    const ProgressFn& progress, double* indexSeconds, ImportRun* run);
  bool numbersExhausted();
  Status writeRuns(RecNo recno, const RecordData& record, bool replace);
  Status writeFieldRuns(RecNo recno, FieldId id, const StyledText& value);
  Status moveTrash(const std::vector<RecNo>& recnos, bool toTrash, std::vector<RecNo>* moved);
  // Before a record's indexed fields are written: leaves its words to the idle turns.
  Status wordsLater(RecNo recno);
  // The columns readFields selects for those fields, up to FROM; badField for a field the
  // store has no column of.
  std::string fieldsColumns(const std::vector<FieldId>& ids, Status& status) const;
  // The fields of the select's row, after the record's head.
  static void fieldsOfRow(SqliteStatement& st, const std::vector<FieldId>& ids, RecordData& out);
  Status setFieldNoTxn(RecNo recno, FieldId id, const StyledText& value, bool& changed);
  // Writes the given fields (and the type) of a record that exists, their
  // styles, and one notice. With `before`, a field plain on both sides writes
  // no styles; `keepStatement` keeps the statement for a batch's next record.
  Status writeChanges(const RecordData& record, const std::vector<FieldId>& fields,
                      bool typeChanged, std::int64_t now, const RecordData* before = nullptr,
                      bool keepStatement = false);

  Library& lib_;
  RecordBatchWriter batch_;
};

}  // namespace OZ::Store
