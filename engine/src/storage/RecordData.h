#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "HVServices/RefTypeIds.h"
#include "engine/src/storage/FieldIds.h"
#include "engine/src/storage/StyledText.h"

namespace OZ::Store {

// A record's foreign key: which library a record came from and its number there.
struct ForeignKey {
  std::string key;    // record number in that library, as text
  std::string dbId;   // that library's id
  std::string stamp;  // time stamp, as text
  bool empty() const { return key.empty() && dbId.empty() && stamp.empty(); }
  bool operator==(const ForeignKey&) const = default;
};

// One reference as the store reads and writes it. Only fields with text are
// present in `fields`; ids are those Fields::isStored accepts.
struct RecordData {
  RecNo recno = 0;
  TypeId refType = HVServices::RefTypes::kDefault;
  std::int64_t added = 0;     // seconds since 1970; 0 when not recorded
  std::int64_t modified = 0;  // likewise
  bool trashed = false;
  std::string guid;
  std::map<FieldId, StyledText> fields;
  ForeignKey foreignKey;  // as stored; empty for a record made in this library

  const StyledText* field(FieldId id) const {
    auto it = fields.find(id);
    return it == fields.end() ? nullptr : &it->second;
  }
  // Sets a field; empty text removes it. Ids the store does not keep are ignored.
  void setField(FieldId id, StyledText value) {
    if (!Fields::isStored(id)) return;
    if (value.empty())
      fields.erase(id);
    else
      fields[id] = std::move(value);
  }
};

}  // namespace OZ::Store
