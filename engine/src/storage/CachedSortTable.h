#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/src/storage/FieldIds.h"
#include "engine/src/storage/Status.h"

namespace OZ::Store {

class Library;

// The library's cached sort: all its records in the order of one sort
// description, so that a library opens in its last order without sorting.
// The cache remembers the library's generation after it was written: a later
// change of the library (a new record, an edited field) makes it stale.
class CachedSortTable {
 public:
  explicit CachedSortTable(Library& library) : lib_(library) {}

  // kErrNoProperty when there is none.
  Status get(std::string& sortXml, std::vector<RecNo>& recnos, bool& current);
  // In its own transaction, which must be the outermost.
  Status put(const std::string& sortXml, const std::vector<RecNo>& recnos);

 private:
  Library& lib_;
};

}  // namespace OZ::Store
