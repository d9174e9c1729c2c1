#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "engine/src/query/SortKeyColumn.h"
#include "engine/src/query/SortMemory.h"
#include "engine/src/query/SortOrder.h"
#include "engine/src/storage/RecordList.h"
#include "engine/src/storage/Status.h"

namespace OZ::Store {
class Library;
class RefTypeTable;
}  // namespace OZ::Store

namespace OZ::Query {

class SortKeyMaker;

// Sorts records by a sort order: each key compares collation keys (kept by
// the library for text fields), descending keys reverse; records that tie on
// every key keep the order of their libraries and numbers.
class RecordSorter {
 public:
  using LibraryOf = std::function<Store::Library*(std::uint32_t session)>;

  RecordSorter(const SortOrder& order, const Store::RefTypeTable* types);

  // The records of one library.
  Store::Status sort(Store::Library& library, std::vector<Store::RecNo>& recnos);
  // Records of any open libraries; `libraryOf` names each session's library
  // (a library and its trash view may share one). Unknown sessions sort last.
  Store::Status sort(std::vector<Store::RecordRef>& records, const LibraryOf& libraryOf);

  static Store::Status sort(std::string_view sortXml, Store::Library& library,
                            const Store::RefTypeTable* types, std::vector<Store::RecNo>& recnos);

  // How many text keys had to be made rather than read, for tests.
  std::size_t keysMade() const { return keysMade_; }
  // From how many records on keys are read, and records sorted, on several
  // threads. Tests lower it.
  void setScanFrom(std::size_t count) { scanFrom_ = count; }
  // Records sorted on several threads from this many on, unless set above.
  static constexpr std::size_t kSortInPartsFrom = std::size_t{1} << 16;

  // A first sort of many records of one library makes only this many bytes
  // of most text keys, and the rest where keys tie on them.
  static constexpr std::size_t kPrefixBytes = 32;

 private:
  // The collation keys of the records, one column per sort key; text keys
  // made in bulk may be cut after `prefixBytes` (0: whole keys).
  Store::Status keyColumns(Store::Library& library, const SortKeyMaker& maker,
                           const std::vector<Store::RecNo>& recnos,
                           std::vector<SortKeyColumn>& columns, std::size_t prefixBytes);
  using Places = std::vector<std::size_t, SortMemory<std::size_t>>;
  // Makes whole the cut keys of a column at the places.
  using Refill = std::function<Store::Status(std::size_t column, const Places& places)>;
  // Sorts positions 0..n-1 by their keys, then by `tie`.
  template <class Tie>
  Store::Status sortPositions(std::vector<SortKeyColumn>& columns, Places& index, Tie tie,
                              const Refill& refill) const;

  std::size_t sortInPartsFrom() const { return scanFrom_ ? scanFrom_ : kSortInPartsFrom; }

  SortOrder order_;
  const Store::RefTypeTable* types_;
  std::size_t keysMade_ = 0;
  std::size_t scanFrom_ = 0;  // 0: the cache's own
};

}  // namespace OZ::Query
