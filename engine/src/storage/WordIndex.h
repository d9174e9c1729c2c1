#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/src/storage/FieldIds.h"
#include "engine/src/storage/Status.h"

namespace OZ::Store {

class Library;

// The upkeep of a library's word index that its triggers leave to the code: a
// bulk insert lifts the insert trigger for the length of its transaction and
// lists its records as pending instead; the idle turn indexes them a slice at a
// time and then merges the index segments that indexing in slices made.
class WordIndex {
 public:
  explicit WordIndex(Library& library) : lib_(library) {}

  // Inside a write transaction only: new records go unindexed until
  // resumeOnInsert. A rollback or a crash puts the trigger back.
  Status suspendOnInsert();
  Status resumeOnInsert();
  // Lists the records numbered first to last as waiting to be indexed.
  Status markPending(RecNo first, RecNo last);

  // Word-indexes up to `limit` pending records in one transaction; `indexed`
  // tells how many.
  Status indexPending(std::size_t limit, std::size_t* indexed = nullptr);
  Status pendingCount(std::int64_t& out);
  // One bounded step of merging the index segments; `more` tells whether
  // another step has work.
  Status mergeStep(bool& more);

 private:
  Library& lib_;
};

}  // namespace OZ::Store
