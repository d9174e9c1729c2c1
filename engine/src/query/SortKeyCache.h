#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "storage/FieldIds.h"
#include "storage/Status.h"

namespace OZ::Store {
class Library;
}

namespace OZ::Query {

class SortKeyMaker;

// A library's stored collation keys (table sort_key): made for a field the
// first time records are sorted by it and kept, so later sorts only read
// them. The keys of a record go when the record changes (a trigger of the
// store); all of them go when the locale or the collator changes. A
// read-only library computes its keys each time.
class SortKeyCache {
 public:
  SortKeyCache(Store::Library& library, const SortKeyMaker& maker);

  // The keys of a text field for the records, in their order.
  Store::Status keys(Store::FieldId field, const std::vector<Store::RecNo>& recnos,
                     std::vector<std::string>& out);

  // How many keys the last calls had to make rather than read, for tests.
  std::size_t made() const { return made_; }

 private:
  Store::Status prepare();
  Store::Status readStored(Store::FieldId field, const std::vector<Store::RecNo>& recnos,
                           std::unordered_map<Store::RecNo, std::string>& found);
  Store::Status makeMissing(Store::FieldId field, const std::vector<Store::RecNo>& missing,
                            std::unordered_map<Store::RecNo, std::string>& found);

  Store::Library& library_;
  const SortKeyMaker& maker_;
  bool prepared_ = false;
  bool storing_ = false;
  std::size_t made_ = 0;
};

}  // namespace OZ::Query
