#pragma once

#include <span>
#include <string>
#include <vector>

#include "engine/src/query/SortKeyColumn.h"
#include "engine/src/query/SortMemory.h"
#include "engine/src/storage/FieldIds.h"
#include "engine/src/storage/Status.h"

namespace OZ::Store {
class Library;
}

namespace OZ::Query {

class SortKeyMaker;

// A library's stored collation keys: made for a field the first time records
// are sorted by it and kept, so later sorts only read them. Keys made in bulk
// are kept a run of 256 records to a value (table sort_key_block), a few at a
// time a row per key (table sort_key). The keys of a record go when the record
// changes (triggers of the store drop its rows and its run); all of them go
// when the locale or the collator changes. A read-only library computes its
// keys each time.
class SortKeyCache {
 public:
  SortKeyCache(Store::Library& library, const SortKeyMaker& maker);

  // The keys of a text field for the records, in their order.
  Store::Status keys(Store::FieldId field, const std::vector<Store::RecNo>& recnos,
                     SortKeyColumn& out);
  // The same for several fields at once: one pass over the records makes the
  // keys that are missing for any of them.
  Store::Status keys(const std::vector<Store::FieldId>& fields,
                     const std::vector<Store::RecNo>& recnos, std::vector<SortKeyColumn*>& outs);

  // Makes the library keep keys of `maker`'s scheme: those of another are
  // dropped. In the transaction open on the library, or one of its own.
  static Store::Status adopt(Store::Library& library, const SortKeyMaker& maker);

  // How many keys the last calls had to make rather than read, for tests.
  std::size_t made() const { return made_; }

  // From this many keys made on, they are kept at the library's idle turns
  // (SortKeyKeeper). Tests lower it.
  static constexpr std::size_t kKeepAtIdleFrom = 65536;
  void setKeepAtIdleFrom(std::size_t count) { keepAtIdleFrom_ = count; }
  // Keys (kept or to make) of this many records on are read on connections
  // of their own, each thread's for twice this many at least, when they are a
  // good part of the library and no change is under way on the library's
  // connection. Tests lower it.
  static constexpr std::size_t kScanFrom = 16384;
  void setScanFrom(std::size_t count) { scanFrom_ = count; }
  static constexpr unsigned kMaxScanThreads = 8;
  // Keys made there may stop after this many bytes (SortKeyColumn::cut), 0
  // for whole keys: a first sort compares few bytes of most keys, and makes
  // the rest only where keys tie on them. The whole keys of those records are
  // made and kept at the library's idle turns.
  void setPrefixBytes(std::size_t bytes) { prefixBytes_ = bytes; }

  // A key made here: its place in the caller's list and its field's index.
  struct Made {
    std::size_t at;
    std::size_t field;
  };
  using MadeList = std::vector<Made, SortMemory<Made>>;

 private:
  Store::Status prepare();
  class Positions;
  // Per place: 0 no key yet, 1 read, 2 made here.
  using Filled = std::span<char>;

  // The kept keys of a field: its rows, and its runs unless `runs` is false.
  Store::Status readStored(Store::FieldId field, const std::vector<Store::RecNo>& recnos,
                           const Positions& positions, SortKeyColumn& out, Filled& filled,
                           bool runs);
  // Whether any runs are kept for the fields: none, and there is nothing to
  // read on other connections.
  bool keptRuns(const std::vector<Store::FieldId>& fields);
  // The kept runs of every record for the fields, on several connections at
  // once; false, with nothing read, when the library cannot be read so.
  bool readRunsTogether(const std::vector<Store::FieldId>& fields, const Positions& positions,
                        std::vector<SortKeyColumn*>& outs, std::vector<Filled>& filled);
  Store::Status readRuns(Store::FieldId field, const std::vector<Store::RecNo>& recnos,
                         const Positions& positions, bool whole, SortKeyColumn& out,
                         Filled& filled);
  Store::Status makeMissing(const std::vector<Store::FieldId>& fields,
                            const std::vector<Store::RecNo>& recnos, const Positions& positions,
                            std::vector<SortKeyColumn*>& outs, std::vector<Filled>& filled);

  using Places = std::vector<std::size_t, SortMemory<std::size_t>>;
  // Reads the records on connections of their own, a range of record numbers
  // each, and makes their keys there; false, with nothing made, when the
  // library cannot be read so or is not as this connection sees it.
  bool scan(const std::vector<Store::FieldId>& fields, const std::vector<Store::RecNo>& recnos,
            const Places& missing, const Positions& positions, std::vector<SortKeyColumn*>& outs,
            std::vector<Filled>& filled, MadeList& made);
  // Hands the records of keys made by scan() as prefixes to the idle turns.
  void keepLater(const std::vector<Store::FieldId>& fields, const std::vector<Store::RecNo>& recnos,
                 const Positions& positions, const std::vector<Filled>& filled);
  Store::Status keepMade(const std::vector<Store::FieldId>& fields,
                         const std::vector<Store::RecNo>& recnos,
                         const std::vector<SortKeyColumn*>& outs, MadeList& made);

  Store::Library& library_;
  const SortKeyMaker& maker_;
  std::size_t scanFrom_ = kScanFrom;
  std::size_t keepAtIdleFrom_ = kKeepAtIdleFrom;
  std::size_t prefixBytes_ = 0;
  bool alone_ = false;  // no transaction was open on the library's connection
  bool prepared_ = false;
  bool storing_ = false;
  std::size_t made_ = 0;
};

}  // namespace OZ::Query
