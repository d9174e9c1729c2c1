#pragma once

#include <string>
#include <vector>

#include "engine/src/query/SortKeyColumn.h"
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

  // How many keys the last calls had to make rather than read, for tests.
  std::size_t made() const { return made_; }

  // Keys made for fewer records of a run than this are kept as rows.
  static constexpr std::size_t kRunFrom = 64;

 private:
  Store::Status prepare();
  class Positions;

  Store::Status readStored(Store::FieldId field, const std::vector<Store::RecNo>& recnos,
                           const Positions& positions, SortKeyColumn& out,
                           std::vector<char>& filled);
  Store::Status readRuns(Store::FieldId field, const std::vector<Store::RecNo>& recnos,
                         const Positions& positions, bool whole, SortKeyColumn& out,
                         std::vector<char>& filled);
  Store::Status makeMissing(const std::vector<Store::FieldId>& fields,
                            const std::vector<Store::RecNo>& recnos, const Positions& positions,
                            std::vector<SortKeyColumn*>& outs,
                            std::vector<std::vector<char>>& filled);

  Store::Library& library_;
  const SortKeyMaker& maker_;
  bool prepared_ = false;
  bool storing_ = false;
  std::size_t made_ = 0;
};

}  // namespace OZ::Query
