#pragma once

#include <array>
#include <cstdint>

namespace OZ::Store {

using FieldId = std::int32_t;
using TypeId = std::int32_t;
using RecNo = std::int64_t;

// Field ids of a record and where the store keeps them.
class Fields {
 public:
  static constexpr FieldId kType = 1;  // the reference type, as decimal text
  static constexpr FieldId kRecordNumber = 2;
  static constexpr FieldId kTitle = 3;
  static constexpr FieldId kAuthor = 4;
  static constexpr FieldId kKeywords = 7;
  static constexpr FieldId kAbstract = 25;
  static constexpr FieldId kUrl = 33;
  static constexpr FieldId kFileAttachments = 34;
  static constexpr FieldId kYear = 41;
  static constexpr FieldId kFigure = 55;
  static constexpr FieldId kDoi = 59;
  static constexpr FieldId kAdded = 68;     // kept as the record's date, not as text
  static constexpr FieldId kModified = 69;  // likewise
  static constexpr FieldId kFullTextDownload = 70;
  static constexpr FieldId kRead = 71;
  static constexpr FieldId kRating = 72;
  static constexpr FieldId kForeignKey = 20485;    // record number in the key's library
  static constexpr FieldId kForeignDbId = 20486;   // id of that library
  static constexpr FieldId kForeignStamp = 20488;  // time stamp of the key

  static constexpr FieldId kFirstStored = 3;
  static constexpr FieldId kLastStored = 72;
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
