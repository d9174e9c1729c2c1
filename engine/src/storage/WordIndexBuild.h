#pragma once

#include "engine/src/storage/FieldIds.h"
#include "engine/src/storage/Status.h"

namespace OZ::Store {

class Library;

// Word-indexes a large run of new records on several threads. SQLite builds a
// word index on one thread only, which makes it the slowest step of a large
// import; here each thread builds the index of its share of the records in a
// private temporary database, and the finished index segments are then copied
// into the library's index, renumbered, inside the caller's transaction. The
// records' rows are read once, on the calling thread.
//
// Copying segments relies on the word index's storage format, which this
// checks before it writes anything: whatever it does not recognise, and any
// failure before the first write, leaves `built` false so that the caller
// indexes the records the ordinary way.
class WordIndexBuild {
 public:
  // Runs of fewer records are indexed faster on one thread.
  static constexpr RecNo kParallelFrom = 2048;

  // Indexes the records numbered first to last, none of them indexed yet.
  static Status run(Library& library, RecNo first, RecNo last, bool& built);
};

}  // namespace OZ::Store
