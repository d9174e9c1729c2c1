#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/src/storage/FieldIds.h"

namespace OZ::Query {

// The collation keys of one field for a run of 256 neighbouring record
// numbers, kept as one value (table sort_key_block): a first sort of a large
// library writes a few hundred of these instead of a row per record.
//
// Form: a version byte, then per record with a key, in rising order, its place
// in the run (one byte), the key's length (7 bits a byte, low bits first) and
// the key.
class SortKeyBlock {
 public:
  static constexpr int kShift = 8;
  static constexpr Store::RecNo kSize = Store::RecNo{1} << kShift;

  static std::int64_t blockOf(Store::RecNo recno) { return recno >> kShift; }
  static Store::RecNo firstOf(std::int64_t block) { return block << kShift; }

  using Entry = std::pair<unsigned, std::string_view>;  // place in the run, key

  // Entries in rising order of place, each place once.
  static std::string encode(const std::vector<Entry>& entries);
  // The entries of a stored value; false, with no entries, when the value is
  // damaged. The keys point into `value`.
  [[nodiscard]] static bool decode(std::string_view value, std::vector<Entry>& entries);
};

}  // namespace OZ::Query
