#include "engine/src/query/RecordSorter.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <numeric>
#include <thread>
#include <unordered_map>

#include "engine/src/query/SortKeyCache.h"
#include "engine/src/query/SortKeyMaker.h"
#include "engine/src/storage/InParts.h"
#include "engine/src/storage/Library.h"
#include "engine/src/storage/RefTypeTable.h"
#include "engine/src/storage/Schema.h"
#include "engine/src/storage/SqliteStatement.h"
#include "engine/src/storage/TextCodec.h"

namespace OZ::Query {

namespace {

using Store::FieldId;
using Store::Fields;
using Store::RecNo;
using Store::Status;

// Values the record keeps outside its text fields: its type, dates and number.
Status recordValues(Store::Library& library, const char* column, const std::vector<RecNo>& recnos,
                    std::unordered_map<RecNo, std::int64_t>& out) {
  Store::SqliteStatement st;
  Status status =
      library.db().prepare(std::string("SELECT ") + column + " FROM record WHERE recno=?1", st);
  if (!status) return status;
  for (RecNo recno : recnos) {
    Store::SqliteStatement::Scope scope(st);
    st.bindInt(1, recno);
    if (st.next(status, "read records to sort")) out[recno] = st.columnInt(0);
    if (!status) return status;
  }
  return Status::ok();
}

// Threads that sort at most, and buckets per thread: several, so that a
// thread that drew small ones takes more. Bucket numbers fit a byte.
constexpr unsigned kSortThreads = 8;
constexpr std::size_t kBucketsPerThread = 8;
static_assert(kSortThreads * kBucketsPerThread <= 256);

// Part t of `parts` even parts of 0..n-1.
std::pair<std::size_t, std::size_t> sortPart(std::size_t n, std::size_t parts, std::size_t t) {
  return {n * t / parts, n * (t + 1) / parts};
}

}  // namespace

RecordSorter::RecordSorter(const SortOrder& order, const Store::RefTypeTable* types)
    : order_(order), types_(types) {}

namespace {

// Sorts positions by their key columns, sixteen bytes of a key at a time kept
// beside each position: a run of positions that tie on them takes the key's
// next sixteen bytes (or, where the keys end, the next key's first) and sorts
// again. Each pass reads the keys once, in order, instead of reaching into a
// million keys at every comparison. Keys hold no zero byte, so the padding of
// a short key orders it as a full comparison does, and keys that tie on bytes
// holding padding are equal. A descending key has its bytes reversed. A cut
// key is made whole before any byte past its cut is read; cut keys hold
// sixteen bytes at least.
template <class Tie>
class KeyPrefixSort {
 public:
  // As RecordSorter has them.
  using Places = std::vector<std::size_t, SortMemory<std::size_t>>;
  using Refill = std::function<Status(std::size_t column, const Places& places)>;

  KeyPrefixSort(const SortOrder& order, std::vector<SortKeyColumn>& columns, Tie& tie,
                const Refill& refill, std::size_t n)
      : order_(order),
        columns_(columns),
        tie_(tie),
        refill_(refill),
        n_(n),
        held_(SortMemory<Item>().allocate(n), Free{n}),
        items_(held_.get()) {}

  // On this thread alone.
  Status sortAlone(Places& index) {
    for (std::size_t i = 0; i < n_; ++i) {
      items_[i].at = index[i];
      fill(items_[i], 0, 0);
    }
    const Status status = settle(0, n_);
    if (!status) return status;
    for (std::size_t i = 0; i < n_; ++i)
      index[i] = items_[i].at;
    return Status::ok();
  }

  // Many records sort on several threads: the items go into buckets by their
  // first bytes, split at a sample of them, and each bucket sorts on its own.
  // Items that tie on those bytes share a bucket, so every later pass stays
  // inside one. Cut keys are made whole one thread at a time.
  Status sortInBuckets(Places& index, unsigned threads) {
    const std::size_t buckets = std::size_t{threads} * kBucketsPerThread;
    const std::vector<Item> splitters = splittersOf(index, buckets);
    const std::vector<std::size_t> bucketStart = distribute(index, threads, splitters);
    // The largest buckets first, each taken by whichever thread is free.
    std::vector<std::size_t> order(buckets);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      return bucketStart[a + 1] - bucketStart[a] > bucketStart[b + 1] - bucketStart[b];
    });
    Store::runTakingTurns(buckets, threads, [&](std::size_t k) {
      const std::size_t b = order[k];
      if (failed_ || bucketStart[b + 1] - bucketStart[b] < 2) return;
      settleOnThread(bucketStart[b], bucketStart[b + 1]);
    });
    if (failed_) return failure_;
    Store::runInParts(threads, [&](std::size_t t) {
      const auto [from, to] = sortPart(n_, threads, t);
      for (std::size_t i = from; i < to; ++i)
        index[i] = items_[i].at;
    });
    return Status::ok();
  }

 private:
  struct Item {
    std::uint64_t high, low;
    std::size_t at;
  };
  struct Range {
    std::size_t begin, end, column, offset;
  };
  struct Free {
    std::size_t n;
    void operator()(Item* p) const { SortMemory<Item>().deallocate(p, n); }
  };

  static bool byBytes(const Item& a, const Item& b) {
    return a.high != b.high ? a.high < b.high : a.low < b.low;
  }

  void fill(Item& item, std::size_t column, std::size_t offset) const {
    item.high = columns_[column].prefix(item.at, offset);
    item.low = columns_[column].prefix(item.at, offset + 8);
    if (!order_.keys[column].ascending) {
      item.high = ~item.high;
      item.low = ~item.low;
    }
  }

  // Makes whole the cut keys of a column among items b..e-1 that end before
  // `offset + 16`; `cut` is room for their places.
  Status wholeFrom(Places& cut, std::size_t b, std::size_t e, std::size_t column,
                   std::size_t offset) {
    cut.clear();
    for (std::size_t i = b; i < e; ++i)
      if (columns_[column].cut(items_[i].at) &&
          columns_[column].at(items_[i].at).size() < offset + 16)
        cut.push_back(items_[i].at);
    if (cut.empty()) return Status::ok();
    const std::lock_guard<std::mutex> lock(refilling_);
    return refill_(column, cut);
  }

  // Sorts items begin..end-1, which tie on nothing yet, to the end.
  Status settle(std::size_t begin, std::size_t end) {
    Places cut;
    std::vector<Range> ranges{{begin, end, 0, 0}};
    while (!ranges.empty() && !failed_) {
      const Range range = ranges.back();
      ranges.pop_back();
      Item* const first = items_ + range.begin;
      std::sort(first, first + static_cast<std::ptrdiff_t>(range.end - range.begin), byBytes);
      for (std::size_t b = range.begin; b < range.end;) {
        std::size_t e = b + 1;
        while (e < range.end && items_[e].high == items_[b].high && items_[e].low == items_[b].low)
          ++e;
        if (e - b > 1) {
          const bool ended = columns_[range.column].at(items_[b].at).size() < range.offset + 16;
          if (!ended) {
            const Status status = wholeFrom(cut, b, e, range.column, range.offset + 16);
            if (!status) return status;
            for (std::size_t i = b; i < e; ++i)
              fill(items_[i], range.column, range.offset + 16);
            ranges.push_back({b, e, range.column, range.offset + 16});
          } else if (range.column + 1 < columns_.size()) {
            for (std::size_t i = b; i < e; ++i)
              fill(items_[i], range.column + 1, 0);
            ranges.push_back({b, e, range.column + 1, 0});
          } else {
            Item* const tied = items_ + b;
            std::sort(tied, tied + static_cast<std::ptrdiff_t>(e - b),
                      [&](const Item& x, const Item& y) { return tie_(x.at, y.at); });
          }
        }
        b = e;
      }
    }
    return Status::ok();
  }

  // settle() on a thread of its own: nothing may leave a thread, and what
  // would fails the sort.
  void settleOnThread(std::size_t begin, std::size_t end) {
    Status status;
    try {
      status = settle(begin, end);
    } catch (const std::bad_alloc&) {
      status = Status::error(HVServices::kErrMemory, "Out of memory.");
    } catch (const std::exception& e) {
      status = Status::error(HVServices::kErrGeneric, e.what());
    }
    if (!status) {
      const std::lock_guard<std::mutex> lock(refilling_);
      if (!failed_) failure_ = status;
      failed_ = true;
    }
  }

  // Splitters from evenly spread samples; each bucket holds the items from
  // one splitter (on) to the next. Equal splitters leave buckets empty.
  std::vector<Item> splittersOf(const Places& index, std::size_t buckets) const {
    std::vector<Item> splitters;
    const std::size_t samples = std::min(n_, buckets * 32);
    std::vector<Item> sample(samples);
    for (std::size_t k = 0; k < samples; ++k) {
      sample[k].at = index[n_ / samples * k];
      fill(sample[k], 0, 0);
    }
    std::sort(sample.begin(), sample.end(), byBytes);
    for (std::size_t k = 1; k < buckets; ++k)
      splitters.push_back(sample[samples * k / buckets]);
    return splitters;
  }

  // Places the items into their buckets; answers where each bucket starts,
  // and where the last ends. Each thread counts the items of its part of the
  // positions by bucket, then places them at its own places in the buckets.
  std::vector<std::size_t> distribute(const Places& index, unsigned threads,
                                      const std::vector<Item>& splitters) {
    const std::size_t buckets = splitters.size() + 1;
    auto bucketOf = [&](const Item& item) {
      return static_cast<std::size_t>(
          std::upper_bound(splitters.begin(), splitters.end(), item, byBytes) - splitters.begin());
    };
    std::vector<std::uint8_t, SortMemory<std::uint8_t>> bucketOfAt(n_);
    std::vector<std::vector<std::size_t>> counts(threads, std::vector<std::size_t>(buckets, 0));
    Store::runInParts(threads, [&](std::size_t t) {
      const auto [from, to] = sortPart(n_, threads, t);
      std::vector<std::size_t>& count = counts[t];
      for (std::size_t i = from; i < to; ++i) {
        Item item;
        item.at = index[i];
        fill(item, 0, 0);
        const std::size_t bucket = bucketOf(item);
        bucketOfAt[i] = static_cast<std::uint8_t>(bucket);
        ++count[bucket];
      }
    });
    std::vector<std::size_t> bucketStart(buckets + 1, 0);
    for (std::size_t b = 0, at = 0; b < buckets; ++b) {
      bucketStart[b] = at;
      for (unsigned t = 0; t < threads; ++t) {
        const std::size_t count = counts[t][b];
        counts[t][b] = at;  // where the thread's items of the bucket go
        at += count;
      }
      bucketStart[b + 1] = at;
    }
    Store::runInParts(threads, [&](std::size_t t) {
      const auto [from, to] = sortPart(n_, threads, t);
      std::vector<std::size_t>& next = counts[t];
      for (std::size_t i = from; i < to; ++i) {
        Item& item = items_[next[bucketOfAt[i]]++];
        item.at = index[i];
        fill(item, 0, 0);
      }
    });
    return bucketStart;
  }

  const SortOrder& order_;
  std::vector<SortKeyColumn>& columns_;
  Tie& tie_;
  const Refill& refill_;
  const std::size_t n_;
  const std::unique_ptr<Item[], Free> held_;
  Item* const items_;
  std::mutex refilling_;
  std::atomic<bool> failed_{false};
  Status failure_;
};

}  // namespace

template <class Tie>
Status RecordSorter::sortPositions(std::vector<SortKeyColumn>& columns, Places& index, Tie tie,
                                   const Refill& refill) const {
  if (columns.empty()) {
    std::sort(index.begin(), index.end(), [&](std::size_t a, std::size_t b) { return tie(a, b); });
    return Status::ok();
  }
  const std::size_t n = index.size();
  KeyPrefixSort<Tie> sort(order_, columns, tie, refill, n);
  const unsigned threads = n < sortInPartsFrom()
                               ? 1u
                               : std::clamp(std::thread::hardware_concurrency(), 1u, kSortThreads);
  return threads == 1 ? sort.sortAlone(index) : sort.sortInBuckets(index, threads);
}

Status RecordSorter::keyColumns(Store::Library& library, const SortKeyMaker& maker,
                                const std::vector<RecNo>& recnos,
                                std::vector<SortKeyColumn>& columns, std::size_t prefixBytes) {
  columns.clear();
  columns.resize(order_.keys.size());
  Status status;
  SortKeyCache cache(library, maker);
  if (scanFrom_) cache.setScanFrom(scanFrom_);
  cache.setPrefixBytes(prefixBytes);
  const Store::RefTypeTable& table = types_ ? *types_ : Store::RefTypeTable::defaults();
  // Text fields come from the kept keys, all of them in one go.
  std::vector<FieldId> textFields;
  std::vector<SortKeyColumn*> textColumns;
  for (std::size_t k = 0; k < order_.keys.size(); ++k) {
    const SortOrder::Key& key = order_.keys[k];
    SortKeyColumn& keys = columns[k];
    keys.reset(recnos.size());
    if (key.field == Fields::kRecordNumber) {
      for (std::size_t i = 0; i < recnos.size(); ++i)
        keys.set(i, SortKeyMaker::numberKey(recnos[i]));
    } else if (key.field == Fields::kAdded || key.field == Fields::kModified ||
               key.field == Fields::kType) {
      std::unordered_map<RecNo, std::int64_t> values;
      const char* column = key.field == Fields::kAdded      ? "added"
                           : key.field == Fields::kModified ? "modified"
                                                            : "ref_type";
      status = recordValues(library, column, recnos, values);
      if (!status) return status;
      std::map<std::int64_t, std::string> typeKeys;
      for (std::size_t i = 0; i < recnos.size(); ++i) {
        auto it = values.find(recnos[i]);
        if (it == values.end()) continue;
        if (key.field != Fields::kType) {
          keys.set(i, SortKeyMaker::numberKey(it->second));
          continue;
        }
        auto known = typeKeys.find(it->second);
        if (known == typeKeys.end()) {
          const Store::RefTypeEntry* entry = table.byId(static_cast<std::int32_t>(it->second));
          const std::string name = entry ? entry->name : std::to_string(it->second);
          known = typeKeys.emplace(it->second, maker.textKey(Store::TextCodec::toWide(name))).first;
        }
        keys.set(i, known->second);
      }
    } else if (Fields::isStored(key.field)) {
      textFields.push_back(key.field);
      textColumns.push_back(&keys);
    }
    // Fields the library does not keep sort as empty.
  }
  if (!textFields.empty()) {
    status = cache.keys(textFields, recnos, textColumns);
    if (!status) return status;
  }
  keysMade_ += cache.made();
  return Status::ok();
}

Status RecordSorter::sort(Store::Library& library, std::vector<RecNo>& recnos) {
  if (recnos.size() < 2) return Status::ok();
  std::unique_ptr<SortKeyMaker> maker;
  Status status = SortKeyMaker::create(order_.locale, maker);
  if (!status) return status;
  std::vector<SortKeyColumn> columns;
  status = keyColumns(library, *maker, recnos, columns, kPrefixBytes);
  if (!status) return status;
  // Cut keys are made whole from the records' texts where they tie.
  std::vector<std::unique_ptr<Store::SqliteStatement>> texts(columns.size());
  std::string key;
  auto refill = [&](std::size_t column, const Places& places) -> Status {
    if (!texts[column]) {
      texts[column] = std::make_unique<Store::SqliteStatement>();
      const Status s =
          library.db().prepare("SELECT " + Store::Schema::columnName(order_.keys[column].field) +
                                   " FROM record WHERE recno=?1",
                               *texts[column]);
      if (!s) return s;
    }
    Store::SqliteStatement& st = *texts[column];
    Status read;
    for (std::size_t at : places) {
      Store::SqliteStatement::Scope scope(st);
      st.bindInt(1, recnos[at]);
      const bool row = st.next(read, "read records to sort");
      if (!read) return read;
      key.clear();
      if (row) maker->appendUtf8Key(st.columnText(0), key);
      columns[column].set(at, key);
    }
    return Status::ok();
  };
  Places index(recnos.size());
  std::iota(index.begin(), index.end(), 0);
  status = sortPositions(
      columns, index, [&](std::size_t a, std::size_t b) { return recnos[a] < recnos[b]; }, refill);
  if (!status) return status;
  // Into the caller's own array, by way of the positions' own: each place
  // takes the record its position names.
  static_assert(sizeof(RecNo) <= sizeof(std::size_t));
  for (std::size_t& at : index)
    at = static_cast<std::size_t>(recnos[at]);
  for (std::size_t i = 0; i < index.size(); ++i)
    recnos[i] = static_cast<RecNo>(index[i]);
  return Status::ok();
}

Status RecordSorter::sort(std::vector<Store::RecordRef>& records, const LibraryOf& libraryOf) {
  if (records.size() < 2) return Status::ok();
  // Keys are made library by library, then all records sort together.
  std::map<Store::Library*, std::vector<std::size_t>> byLibrary;
  std::vector<SortKeyColumn> columns(order_.keys.size());
  for (SortKeyColumn& column : columns)
    column.reset(records.size());
  std::vector<bool> known(records.size(), false);
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (Store::Library* library = libraryOf(records[i].db)) {
      byLibrary[library].push_back(i);
      known[i] = true;
    }
  }
  std::unique_ptr<SortKeyMaker> maker;
  Status status = SortKeyMaker::create(order_.locale, maker);
  if (!status) return status;
  for (auto& [library, positions] : byLibrary) {
    std::vector<RecNo> recnos;
    recnos.reserve(positions.size());
    for (std::size_t i : positions)
      recnos.push_back(records[i].recno);
    std::vector<SortKeyColumn> libraryColumns;
    status = keyColumns(*library, *maker, recnos, libraryColumns, 0);
    if (!status) return status;
    for (std::size_t c = 0; c < columns.size(); ++c)
      for (std::size_t k = 0; k < positions.size(); ++k)
        columns[c].set(positions[k], libraryColumns[c].at(k));
  }
  // Records of no open library go last, in their order.
  Places index;
  Places unknown;
  for (std::size_t i = 0; i < records.size(); ++i)
    (known[i] ? index : unknown).push_back(i);
  status = sortPositions(
      columns, index,
      [&](std::size_t a, std::size_t b) {
        if (records[a].db != records[b].db) return records[a].db < records[b].db;
        return records[a].recno < records[b].recno;
      },
      [](std::size_t, const Places&) { return Status::ok(); });
  if (!status) return status;
  index.insert(index.end(), unknown.begin(), unknown.end());
  std::vector<Store::RecordRef> sorted;
  sorted.reserve(records.size());
  for (std::size_t i : index)
    sorted.push_back(records[i]);
  records = std::move(sorted);
  return Status::ok();
}

Status RecordSorter::sort(std::string_view sortXml, Store::Library& library,
                          const Store::RefTypeTable* types, std::vector<RecNo>& recnos) {
  SortOrder order;
  Status status = SortOrder::parse(sortXml, order);
  if (!status) return status;
  return RecordSorter(order, types).sort(library, recnos);
}

}  // namespace OZ::Query
