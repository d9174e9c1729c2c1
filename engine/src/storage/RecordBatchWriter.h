#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/src/storage/FieldIds.h"
#include "engine/src/storage/RecordData.h"
#include "engine/src/storage/Status.h"

namespace OZ::Store {

class Library;
struct SqliteEditedColumns;

// One record of a batch edit: as the batch read it, and as its editor left it.
struct RecordEdit {
  RecordData before, after;
};

// Writes the records of a batch edit, each named once. The records whose type
// and changed fields are alike are written by one statement: a batch pays
// SQLite's cost of running a statement (and its triggers) once per slice, not
// once per record. A large batch also suspends the triggers that work row by
// row and does their work here, once a slice.
class RecordBatchWriter {
 public:
  explicit RecordBatchWriter(Library& library) : lib_(library) {}

  // `changed` counts the records that differed.
  Status write(const std::vector<RecordEdit>& edits, std::size_t& changed);
  // Inside the batch's transaction: the triggers that keep a purged record's
  // row frozen and drop the kept sort keys of a changed record. Resumed
  // before the transaction ends; a rollback puts them back too.
  Status suspendRowTriggers();
  Status resumeRowTriggers();

 private:
  // Writes the records `members` of `edits`, whose changed fields are `fields`.
  Status writeAlike(const std::vector<RecordEdit>& edits, const std::vector<std::size_t>& members,
                    const std::vector<FieldId>& fields, bool typeChanged, std::int64_t now,
                    SqliteEditedColumns& columns);
  // The styles and notices of the records written, in the batch's order.
  Status finishWritten(const std::vector<RecordEdit>& edits, std::vector<std::size_t>& written);
  // The kept sort keys of records (a JSON list of numbers) whose `fields` or
  // type changed, as the suspended triggers drop them.
  Status dropSortKeys(const std::vector<FieldId>& fields, const std::string& recnos);

  Library& lib_;
  std::vector<std::string> suspended_;  // the suspended triggers' SQL
};

}  // namespace OZ::Store
