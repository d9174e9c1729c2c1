#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/src/query/IndexWalks.h"
#include "engine/src/query/QueryEvaluator.h"
#include "engine/src/query/QueryModel.h"
#include "engine/src/storage/RecordTable.h"
#include "engine/src/storage/Status.h"

namespace OZ::Store {
class Library;
class RefTypeTable;
}  // namespace OZ::Store

namespace OZ::Query {

// An "OZQuery" run a slice at a time, so that a search that must read every record never
// holds its caller for long. Each slice runs the query over the next range of record
// numbers, sized from how fast the ranges before it went; the ranges' answers, joined in
// order, are the answer of one run over the whole library. When the records change
// between slices (a change of this connection, or another connection's write), the search
// starts again from the first range, so that its answer describes one state of the library.
// The word index's answers come from walks that go on from range to range (IndexWalks): while
// the search runs, the library's connection reads the snapshot it began in, and another
// connection's commit meanwhile is seen once the search ends, which then starts again.
class SlicedSearch {
 public:
  // `within`, when given, is sorted and unique.
  SlicedSearch(Store::RecordScope scope, std::optional<RecSet> within);

  // Reads the query; a query that cannot be read fails here, before any slice.
  Store::Status start(std::string_view queryXml);
  // Searches on for about `budget` on the runtime's clock (at least one range); `done` once
  // every record was searched. Once done, a step only checks that the records are as they
  // were, and starts again when they are not. The library is given each time: the caller holds it
  // only while it is open.
  Store::Status step(Store::Library& library, const Store::RefTypeTable* types,
                     std::chrono::microseconds budget, bool& done);

  bool done() const { return complete_; }
  // The records found, in record-number order: the whole answer once done.
  const RecSet& found() const { return found_; }

  // For tests: every range this many records, one range a step.
  void setFixedRange(std::int64_t records) { fixedRange_ = records; }
  // How many ranges were searched and how often the search started, for tests.
  int ranges() const { return ranges_; }
  int starts() const { return starts_; }
  // The walks through the word index, for tests.
  const IndexWalks& walks() const { return walks_; }

  // The first range of a search, and the least one.
  static constexpr std::int64_t kFirstRange = 1024;
  static constexpr std::int64_t kLeastRange = 64;

  // What the ranges so far cost: a part each range pays whatever its size (the index's
  // answer for the query, the word list's expansion of a piece of a word) and a part for
  // each record. Made from the last two ranges' sizes and times.
  struct RangeCost {
    double fixedMicroseconds = 0;
    double microsecondsPerRecord = 0;
    // The least time a range took: no range costs less than the fixed part, so a larger
    // fixed part, which two uneven times can make, is taken as cost by record instead.
    double leastMicroseconds = 1e300;
  };
  // The size of the next range, after one of `lastRecords` records that took
  // `lastMicroseconds`, with `left` of the slice: as many records as the time left holds
  // at the estimated cost, and, where the fixed part alone takes most of a slice, enough
  // that the records cost as much as it does; growing at most fourfold, never below the
  // least range.
  static std::int64_t rangeFor(const RangeCost& cost, std::int64_t lastRecords,
                               std::chrono::microseconds left);
  // The estimate after a range of `records` that took `microseconds`, following one of
  // `previousRecords` that took `previousMicroseconds` (none before the first).
  static RangeCost costAfter(const RangeCost& before, std::int64_t previousRecords,
                             double previousMicroseconds, std::int64_t records,
                             double microseconds);

 private:
  // From the first range again: the records changed, or nothing was searched yet.
  Store::Status restart(Store::Library& library, std::uint64_t changes, std::int64_t version);
  std::int64_t nextRange(std::chrono::microseconds left) const;

  Store::RecordScope scope_;
  std::optional<RecSet> within_;
  ParsedQuery query_;
  bool parsed_ = false;
  bool started_ = false;
  bool complete_ = false;
  RecSet found_;
  Store::RecNo next_ = 0;  // the first record number of the next range
  Store::RecNo last_ = 0;  // the highest record number when the search started
  std::uint64_t changes_ = 0;
  std::int64_t dataVersion_ = 0;
  RangeCost cost_;
  std::int64_t lastRange_ = 0;  // 0 before the first range
  double lastTook_ = 0;         // microseconds
  std::int64_t fixedRange_ = 0;
  int ranges_ = 0;
  int starts_ = 0;
  IndexWalks walks_;
  QueryEvaluator::Kept kept_;
};

}  // namespace OZ::Query
