#pragma once

#include <string>
#include <utility>
#include <vector>

#include "engine/src/storage/FieldIds.h"
#include "engine/src/storage/Status.h"

namespace OZ::Store {

class Library;

// The word index kept right through a batch that changes a few fields of many records,
// inside the batch's write transaction, a slice of records at a time. The row trigger of an
// update takes every field's words out of the index and puts them all back one record at a
// time, each in a statement of its own; here the records of a slice are listed as pending,
// so the trigger leaves them alone, and the words of the records whose indexed fields change
// are taken out before the rows are written and put back after, in one statement each.
// A record that is not indexed yet stays for the idle turns, which index it with its new text.
class FieldWordIndex {
 public:
  explicit FieldWordIndex(Library& library) : lib_(library) {}

  // Before the slice's rows are written: each record with the fields it changes.
  Status takeOut(const std::vector<std::pair<RecNo, std::vector<FieldId>>>& changes);
  // After they were written.
  Status putBack();

 private:
  Status forList(const std::string& sql, const std::vector<RecNo>& recnos, const char* what);

  Library& lib_;
  std::vector<std::pair<std::string, std::vector<RecNo>>> groups_;  // columns, records
  std::vector<RecNo> lifted_;
};

}  // namespace OZ::Store
