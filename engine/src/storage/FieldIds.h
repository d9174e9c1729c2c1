#pragma once

#include <cstddef>
#include <cstdint>

#include "HVServices/FieldIds.h"

namespace OZ::Store {

using FieldId = HVServices::FieldID;
using TypeId = HVServices::ReferenceTypeID;
using RecNo = std::int64_t;

// Where the store keeps the fields of a record; the ids are the engine's
// interface (HVServices/FieldIds.h).
class Fields : public HVServices::Fields {
 public:
  // Ids 3-67 and 70-72 are columns of the record table; 68 and 69 are the dates.
  static constexpr std::size_t kStoredCount = 68;

  static constexpr bool isStored(FieldId id) {
    return id >= kFirstStored && id <= kLastStored && id != kAdded && id != kModified;
  }
  // Writable through a record: the stored fields, plus the two dates, which a
  // full rewrite of fields 3-72 sends and the store ignores.
  static constexpr bool isWritable(FieldId id) { return id >= kFirstStored && id <= kLastStored; }
  // Fields the word index covers (read status and rating are not words).
  static constexpr bool isIndexed(FieldId id) {
    return isStored(id) && id != kRead && id != kRating;
  }
  // Readable ids: the type, the number, the stored fields, the dates and the foreign key.
  static constexpr bool isReadable(FieldId id) {
    return (id >= kType && id <= kLastStored) || id == kForeignKey || id == kForeignDbId ||
           id == kForeignStamp;
  }

  // Position of a stored field among the record table's field columns, or -1.
  static constexpr int slot(FieldId id) {
    if (!isStored(id)) return -1;
    return id < kAdded ? id - kFirstStored : id - kFirstStored - 2;
  }
  static constexpr FieldId idAtSlot(int slot) {
    return slot < kAdded - kFirstStored ? slot + kFirstStored : slot + kFirstStored + 2;
  }
};

static_assert(Fields::slot(67) == 64 && Fields::slot(70) == 65 && Fields::slot(72) == 67);
static_assert(Fields::idAtSlot(65) == 70 && Fields::idAtSlot(Fields::kStoredCount - 1) == 72);

}  // namespace OZ::Store
