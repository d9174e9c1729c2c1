#pragma once

#include <compare>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace WT {

// The identity of a cited record; the members are UTF-8.
struct RecordKey {
  std::string app;  // which source made the key: "OZ" or "OZWeb"
  std::string dbID;
  std::string key;
  std::string timestamp;

  // app, then db-id, then key, then timestamp, each byte by byte.
  friend auto operator<=>(const RecordKey&, const RecordKey&) = default;
};

using RecordKeys = std::vector<RecordKey>;
// Old keys of a citation group to its new ones.
using RecordKeysMap = std::map<RecordKeys, RecordKeys>;

// The records cited from one library.
struct LibraryKeyItem {
  std::string name;  // UTF-8
  std::set<int> recordIDs;

  friend bool operator==(const LibraryKeyItem&, const LibraryKeyItem&) = default;
};

// db-id (UTF-8) to the library's cited records, in byte order of the id.
using LibraryKeyMap = std::map<std::string, LibraryKeyItem>;

enum ReferenceHeadingKind { kCategoryTitle = 0, kCategoryHeading = 1 };
enum ReferenceHeadingAlignment { kAlignDefault = -1, kAlignLeft = 0, kAlignCenter = 1 };

// One bibliography category.
struct ReferenceGroup {
  int kind = 0;                     // a ReferenceHeadingKind
  std::string heading;              // UTF-8
  int alignment = 0;                // a ReferenceHeadingAlignment
  std::vector<RecordKeys> records;  // one key list per record

  friend bool operator==(const ReferenceGroup&, const ReferenceGroup&) = default;
};

}  // namespace WT
