#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/src/storage/FieldIds.h"
#include "engine/src/storage/IdlePace.h"
#include "engine/src/storage/Status.h"

namespace OZ::Store {
class Library;
}

namespace OZ::Query {

class SortKeyMaker;

// Keeps, at a large library's idle turns, the collation keys of the fields
// the list is most often sorted by (author, year, title) in the user's
// locale, a few runs of records per turn, so that the first sort after an
// import or many changes reads keys instead of making them. Looked at again
// whenever the library changes; records whose runs are kept are passed over.
class IdleSortKeys {
 public:
  static const std::vector<Store::FieldId>& fields();

  // Libraries of fewer records than this sort quickly by keys made at once.
  static constexpr Store::RecNo kFrom = 16384;
  // Records whose keys one turn makes, at most: four runs.
  static constexpr Store::RecNo kSlice = 1024;
  // Time one turn makes keys for, at most (their store follows, within the library's idle
  // turn): the records of a busy machine or of long fields would take the turn past a
  // frame. A run the time cuts short is taken up by the next turn.
  static constexpr std::chrono::milliseconds kSliceTime{5};
  // Records one turn looks over for runs not kept, at most.
  static constexpr Store::RecNo kLookOver = 65536;

  IdleSortKeys();
  ~IdleSortKeys();
  IdleSortKeys(const IdleSortKeys&) = delete;
  IdleSortKeys& operator=(const IdleSortKeys&) = delete;

  // One idle step; answers whether work is left.
  bool idleStep(Store::Library& library);
  // Tests lower kFrom, and kSliceTime to cut every run.
  void setFrom(Store::RecNo count) { from_ = count; }
  void setSliceTime(std::chrono::steady_clock::duration time) { sliceTime_ = time; }

 private:
  // Keeps the keys of the next runs of records that lack some.
  Store::Status keepSome(Store::Library& library);

  // The keys of a run whose records one turn could not read all of.
  struct Run;

  std::unique_ptr<SortKeyMaker> maker_;  // during a pass
  std::unique_ptr<Run> run_;
  Store::RecNo next_ = 0;  // the first record not yet looked over
  Store::RecNo last_ = 0;  // the highest record when the pass began
  Store::RecNo from_ = kFrom;
  std::chrono::steady_clock::duration sliceTime_ = kSliceTime;
  std::int64_t checked_ = -1;  // the library's generation last passed over
  Store::IdlePace storePace_;  // what storing a record's keys has cost lately
};

}  // namespace OZ::Query
