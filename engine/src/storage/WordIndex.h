#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/src/storage/FieldIds.h"
#include "engine/src/storage/IdlePace.h"
#include "engine/src/storage/Status.h"

namespace OZ::Store {

class Library;
class WordIndexBuild;

// The upkeep of a library's word index that its triggers leave to the code: a
// bulk insert lifts the insert trigger for the length of its transaction and
// indexes its records in one pass before it commits, which costs a fraction of
// indexing them row by row. Records listed as pending (by libraries written
// before that) are indexed by the idle turn a slice at a time, which then
// merges the index segments that indexing in slices made.
class WordIndex {
 public:
  explicit WordIndex(Library& library) : lib_(library) {}

  // Inside a write transaction only: new records go unindexed until
  // resumeOnInsert. A rollback or a crash puts the trigger back.
  Status suspendOnInsert();
  Status resumeOnInsert();
  // Lists the records numbered first to last as waiting to be indexed.
  Status markPending(RecNo first, RecNo last);
  // Word-indexes the records numbered first to last inside the caller's
  // transaction (a large run on several threads); none of them may be indexed
  // already. The idle turns then merge the index segments it made.
  Status indexRange(RecNo first, RecNo last);
  // The same for records that `streamed` was given while they were stored: its
  // segments are copied in, or, when it could not build them, the records are
  // indexed here on one thread. `meanwhile`, if given, runs on this connection
  // while the shards write out what they hold; its failure is the call's.
  Status indexRange(RecNo first, RecNo last, WordIndexBuild& streamed,
                    const std::function<Status()>& meanwhile = {});

  // Word-indexes up to `limit` pending records in one transaction; `indexed`
  // tells how many.
  Status indexPending(std::size_t limit, std::size_t* indexed = nullptr);
  Status pendingCount(std::int64_t& out);

  // A batch edit of this many records or more leaves their words to the idle
  // turns; a smaller one keeps the index right at once.
  static constexpr std::size_t kDeferFrom = 2048;
  // Inside a write transaction, before the records' indexed fields are
  // written: lists them as stale, so that the index keeps their old words
  // (and the old text they came from) until refreshStale indexes them again.
  // Records waiting to be indexed are left as they are.
  Status markStale(const std::vector<RecNo>& recnos);
  // The same for one record: what a single edit of its words does.
  Status markStale(RecNo recno);
  // Indexes up to `limit` stale records again in one transaction; `refreshed`
  // tells how many. A full slice, or kDeferFrom records, leaves the index's
  // segments to the idle merge; fewer make few, which the index merges itself.
  Status refreshStale(std::size_t limit, std::size_t* refreshed = nullptr);
  Status staleCount(std::int64_t& out);
  // Steps of merging the index segments until the library's idle turn is up (one at
  // least); `more` tells whether another step has work.
  Status mergeStep(bool& more);
  // Inside a write transaction: leaves the index's segments to the idle merge, and
  // the index merging nothing itself until it is done.
  Status markForMerge();
  // Pages of segments merged into one at most (tests make it small).
  void limitRuns(std::uint64_t pages) { runPages_ = pages; }

 private:
  Status indexSerially(RecNo first, RecNo last);
  // One step of merging runs of segments of bounded size; the last spreads them out.
  Status runMergeStep(bool& more);
  // One step of merging every segment into one, as the index itself does.
  Status wholeMergeStep(bool& more);

  static constexpr std::size_t kFewestMergePages = 16;
  static constexpr std::size_t kMostMergePages = 256;
  // Pages of segments merged into one at most (about 30 MB of the index): a step writes
  // the list of a word whole, and the list of a word found in every record of such a run
  // is written in a few milliseconds, well within a turn. Larger runs make fewer segments
  // but steps past a frame.
  static constexpr std::uint64_t kRunPages = 8192;
  // Fewer segments than this are not merged: the index merges only a level that
  // holds as many.
  static constexpr std::size_t kFewestInRun = 4;
  // Where the merged segments are spread out, and how many to a level.
  static constexpr std::size_t kSpreadPerLevel = 3;
  static constexpr std::size_t kSpreadFrom = 24;
  static constexpr std::size_t kSpreadTop = 59;

  Library& lib_;
  // Pages a merge step writes, as the time left in the turn allows.
  int mergePages_ = static_cast<int>(kFewestMergePages);
  // What writing a page of merged index has cost lately, its commit included.
  IdlePace pagePace_;
  // The longest a step took lately (falling slowly): a step's cost is not its pages alone,
  // as the list of a word in most records is written whole. Another step in the same turn
  // begins only where the time left holds that much.
  std::chrono::steady_clock::duration longestStep_{};
  // Set once a list of segments this does not know was met.
  bool wholeMerge_ = false;
  std::uint64_t runPages_ = kRunPages;
};

}  // namespace OZ::Store
