#include "engine/src/query/SlicedSearch.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/src/query/QueryContext.h"
#include "engine/src/query/QueryParser.h"
#include "engine/src/storage/Library.h"
#include "pf/Clock.h"
#include "pf/Runtime.h"

namespace OZ::Query {

namespace {

using Store::Status;
using Micros = std::chrono::microseconds;

// A step of reading the word list while a search waits for it: each step pays a part of
// its own (the index's layout, the place it stopped), so much shorter ones read the list
// far more slowly.
constexpr Micros kVocabularyStep{3000};

// Slices are measured on the runtime's clock, which a test drives (a virtual one stands
// still while a slice runs); outside a runtime, on the system's.
Micros now() {
  if (pf::Runtime* runtime = pf::Runtime::currentOrNull())
    return Micros(static_cast<std::int64_t>(runtime->clock().monotonic() * 1e6));
  return std::chrono::duration_cast<Micros>(std::chrono::steady_clock::now().time_since_epoch());
}

// Changes whenever another connection commits to the library.
Status slicedSearchDataVersion(Store::Library& library, std::int64_t& out) {
  Store::SqliteStatement st;
  Status status = library.db().prepare("PRAGMA data_version", st);
  if (!status) return status;
  return st.one("read the library's version", out);
}

}  // namespace

SlicedSearch::SlicedSearch(Store::RecordScope scope, std::optional<RecSet> within)
    : scope_(scope), within_(std::move(within)) {}

Status SlicedSearch::start(std::string_view queryXml) {
  Status status = QueryParser::parse(queryXml, query_);
  if (!status) return status;
  if (!query_.root) return Status::error(HVServices::kErrMemory, "The search has no criteria.");
  parsed_ = true;
  return Status::ok();
}

Status SlicedSearch::restart(Store::Library& library, std::uint64_t changes, std::int64_t version) {
  Store::SqliteStatement st;
  Status status = library.db().prepare("SELECT coalesce(max(recno), 0) FROM record", st);
  if (!status) return status;
  Store::RecNo last = 0;
  status = st.one("count records", last);
  if (!status) return status;
  last_ = last;
  next_ = 0;
  complete_ = false;
  walks_.clear();
  kept_ = QueryEvaluator::Kept{};
  found_.clear();
  changes_ = changes;
  dataVersion_ = version;
  started_ = true;
  ++starts_;
  return Status::ok();
}

SlicedSearch::RangeCost SlicedSearch::costAfter(const RangeCost& before,
                                                std::int64_t previousRecords,
                                                double previousMicroseconds, std::int64_t records,
                                                double microseconds) {
  RangeCost cost = before;
  const double n = static_cast<double>(std::max<std::int64_t>(1, records));
  const double m = static_cast<double>(previousRecords);
  if (previousRecords > 0 && std::abs(n - m) >= 0.25 * std::max(n, m)) {
    // Two sizes: the line through both. A larger range that took no longer (a busy machine
    // makes times uneven) is all fixed cost.
    cost.microsecondsPerRecord = std::max(0.0, (microseconds - previousMicroseconds) / (n - m));
    cost.fixedMicroseconds = std::max(0.0, microseconds - cost.microsecondsPerRecord * n);
    // Uneven times can put the line's fixed part above what a whole range of the search took:
    // no range costs less than the fixed part, so the rest is by record. Else the records
    // would seem nearly free, and the next range would run several times its time.
    const double least = std::min(before.leastMicroseconds, microseconds);
    if (cost.fixedMicroseconds > least) {
      cost.fixedMicroseconds = least;
      cost.microsecondsPerRecord = (microseconds - least) / n;
    }
  } else if (previousRecords > 0 && records <= kLeastRange) {
    // The least range again: nothing smaller tells the parts apart, and a fixed part taken
    // for records would keep the ranges this small for the rest of the library (a busy
    // machine's slow range can start that). Its time is taken as fixed, so the next range
    // grows and the two sizes tell the parts apart.
    cost.fixedMicroseconds = microseconds;
    cost.microsecondsPerRecord = 0;
  } else if (previousRecords > 0) {
    // The same size again: the fixed part as it was, the rest by record.
    cost.fixedMicroseconds = std::min(cost.fixedMicroseconds, microseconds);
    cost.microsecondsPerRecord = (microseconds - cost.fixedMicroseconds) / n;
  } else {
    // One range tells nothing of a fixed part.
    cost.fixedMicroseconds = 0;
    cost.microsecondsPerRecord = microseconds / n;
  }
  cost.leastMicroseconds = std::min(before.leastMicroseconds, microseconds);
  return cost;
}

std::int64_t SlicedSearch::rangeFor(const RangeCost& cost, std::int64_t lastRecords,
                                    std::chrono::microseconds left) {
  if (lastRecords <= 0) return kFirstRange;
  const double most = static_cast<double>(lastRecords) * 4;
  // Most of what is left; where the fixed part takes that much or more, a range that at
  // most doubles it, since fewer ranges then cost less in all.
  const double target =
      std::max(static_cast<double>(left.count()) * 0.7, 2 * cost.fixedMicroseconds);
  const double room = target - cost.fixedMicroseconds;
  const double fit = cost.microsecondsPerRecord > 0 ? room / cost.microsecondsPerRecord : most;
  const auto records = static_cast<std::int64_t>(std::min(fit, most));
  return std::max(records, kLeastRange);
}

std::int64_t SlicedSearch::nextRange(std::chrono::microseconds left) const {
  if (fixedRange_ > 0) return fixedRange_;
  return rangeFor(cost_, lastRange_, left);
}

Status SlicedSearch::step(Store::Library& library, const Store::RefTypeTable* types,
                          std::chrono::microseconds budget, bool& done) {
  done = false;
  if (!parsed_) return Status::error(HVServices::kErrMemory, "The search has no criteria.");
  QueryContext& context = QueryContext::of(library);
  std::int64_t version = 0;
  Status status = slicedSearchDataVersion(library, version);
  if (!status) return status;
  // Done, a step tells whether the answer still holds: after a change it searches again.
  if (!started_ || context.recordChanges() != changes_ || version != dataVersion_) {
    status = restart(library, context.recordChanges(), version);
    if (!status) return status;
  }
  done = complete_;
  if (complete_) return Status::ok();

  const Micros begin = now();
  // A search reads the whole word list when it is not read yet, which takes long in a
  // large library that has not kept it: read it first, a slice at a time, as idle turns
  // would. Where idle turns cannot (a library open for reading only) the search reads it.
  // Its steps are shorter than idle's, which would double the frame they run in.
  while (!context.vocabularyReady() && !library.inTransaction()) {
    if (!context.readVocabularyStep(library, kVocabularyStep)) break;
    if (now() - begin >= budget) return Status::ok();
  }

  QueryEvaluator evaluator(library, types);
  // Inside the caller's transaction a walk would read what it may yet undo, and hold its
  // read past its end: each range asks the index anew there, and reads what it needs anew.
  if (library.inTransaction()) {
    walks_.clear();
    kept_ = QueryEvaluator::Kept{};
  } else {
    evaluator.walkIndexWith(&walks_);
    evaluator.keepBetweenRuns(&kept_);
  }
  for (bool first = true;; first = false) {
    const Micros spent = now() - begin;
    // A range pays its fixed part whatever its size: one that would overrun the slice
    // waits for the next.
    if (!first && fixedRange_ <= 0 &&
        cost_.fixedMicroseconds > static_cast<double>((budget - spent).count()))
      break;
    const std::int64_t records = nextRange(budget - spent);
    const Store::RecNo from = next_;
    const Store::RecNo last = std::max(from, std::min(last_, from + records - 1));
    const Micros rangeBegin = now();
    RecSet part;
    if (within_) {
      // Only the listed records of the range.
      const auto begins = std::lower_bound(within_->begin(), within_->end(), from);
      const RecSet listed(begins, std::upper_bound(begins, within_->end(), last));
      if (!listed.empty()) {
        evaluator.limitToRecords(from, last);
        status = evaluator.run(query_, scope_, &listed, part);
      }
    } else {
      evaluator.limitToRecords(from, last);
      status = evaluator.run(query_, scope_, nullptr, part);
    }
    if (!status) return status;
    found_.insert(found_.end(), part.begin(), part.end());
    ++ranges_;
    const double took = std::max<double>(1.0, static_cast<double>((now() - rangeBegin).count()));
    cost_ = costAfter(cost_, lastRange_, lastTook_, last - from + 1, took);
    lastRange_ = last - from + 1;
    lastTook_ = took;
    next_ = last + 1;
    if (next_ > last_) {
      complete_ = true;
      break;
    }
    if (fixedRange_ > 0 || now() - begin >= budget) break;
  }
  if (complete_) {
    // The walks read the snapshot the search began in: with it let go, another connection's
    // commit meanwhile shows, and the search starts again rather than answer for older records.
    walks_.clear();
    status = slicedSearchDataVersion(library, version);
    if (!status) return status;
    if (version != dataVersion_) {
      status = restart(library, context.recordChanges(), version);
      if (!status) return status;
    }
  }
  done = complete_;
  return Status::ok();
}

}  // namespace OZ::Query
