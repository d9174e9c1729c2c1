#pragma once

#include <cstddef>
#include <string>

#include "engine/src/storage/RecordData.h"

namespace OZ::Import {

// What one value and one record of an imported file may hold. No reference holds
// anything near them; a file that does is damaged, or built to make the import take
// memory without end (a BibTeX macro that doubles itself sixty times). A record over a
// limit is left out whole and named, not cut: a cut value would look whole in the
// library, and the user could not tell what was lost.
struct ImportLimits {
  // The text of one field, in characters.
  static constexpr std::size_t kValueChars = std::size_t{16} << 20;
  // The text of all of one record's fields together.
  static constexpr std::size_t kRecordChars = std::size_t{32} << 20;
  // The text BibTeX macros and cross-references may add to a file in all, beyond
  // what the file itself holds; a file of references uses a small share of it.
  static constexpr std::size_t kExpandedChars = std::size_t{32} << 20;

  // A size in words: "16 MB".
  static std::string inWords(std::size_t chars) { return std::to_string(chars >> 20) + " MB"; }

  // Whether a record's fields are within the limits.
  static bool fits(const Store::RecordData& record) {
    std::size_t total = 0;
    for (const auto& [id, text] : record.fields) {
      (void)id;
      const std::size_t size = text.text().size();
      if (size > kValueChars) return false;
      total += size;
    }
    return total <= kRecordChars;
  }
};

}  // namespace OZ::Import
