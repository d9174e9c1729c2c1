#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/src/storage/FieldIds.h"
#include "engine/src/storage/Status.h"

namespace OZ::Query {

// A "recordlist_sort" order as the engine reads it: an optional locale and
// keys, most significant first. A repeated field keeps its first key.
class SortOrder {
 public:
  struct Key {
    Store::FieldId field = 0;
    bool ascending = true;
    bool operator==(const Key&) const = default;
  };

  static constexpr std::size_t kMaxKeys = 16;

  static Store::Status parse(std::string_view xml, SortOrder& out);

  std::string locale;  // empty: the user's locale
  std::vector<Key> keys;
};

}  // namespace OZ::Query
