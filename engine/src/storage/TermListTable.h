#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/src/storage/FieldIds.h"
#include "engine/src/storage/Status.h"

namespace OZ::Store {

class Library;

// A library's term lists (authors, journals, keywords and the user's own).
struct TermListInfo {
  std::int64_t id = 0;
  std::string name;  // UTF-8
  int kind = 0;      // 0 plain, 1 authors, 2 journals
  std::int64_t termCount = 0;
};

class TermListTable {
 public:
  explicit TermListTable(Library& library) : lib_(library) {}

  // In their stored order.
  Status lists(std::vector<TermListInfo>& out);
  // The list a field is linked to; kNotFound when none is.
  Status linkedTo(FieldId field, TermListInfo& out);

 private:
  Library& lib_;
};

}  // namespace OZ::Store
