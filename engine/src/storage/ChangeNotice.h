#pragma once

#include <cstdint>
#include <vector>

#include "engine/src/storage/FieldIds.h"

namespace OZ::Store {

class Library;

// One change to a library, reported after the transaction that made it commits.
struct ChangeNotice {
  enum class Kind {
    RecordCreated,
    RecordChanged,
    RecordDeleted,
    RecordPutInTrash,
    RecordSalvagedFromTrash,
    GroupChanged,
    GroupDeleted,
    DatabaseClosed,
  };
  // What a record change touched (bits of `what`).
  static constexpr std::uint32_t kFields = 0x01;       // text of other fields
  static constexpr std::uint32_t kReadStatus = 0x02;   // field 71
  static constexpr std::uint32_t kRating = 0x04;       // field 72
  static constexpr std::uint32_t kType = 0x08;         // the reference type
  static constexpr std::uint32_t kAttachments = 0x10;  // fields 34 and 55

  static constexpr std::uint32_t bitFor(FieldId id) {
    return id == Fields::kRead                                         ? kReadStatus
           : id == Fields::kRating                                     ? kRating
           : (id == Fields::kFileAttachments || id == Fields::kFigure) ? kAttachments
                                                                       : kFields;
  }

  bool touchesRecords() const {
    return kind == Kind::RecordCreated || kind == Kind::RecordChanged ||
           kind == Kind::RecordDeleted || kind == Kind::RecordPutInTrash ||
           kind == Kind::RecordSalvagedFromTrash;
  }

  Kind kind = Kind::RecordChanged;
  RecNo recno = 0;
  std::int64_t groupId = 0;
  std::uint32_t what = 0;  // for RecordChanged
  FieldId field = 0;       // the one field that changed; 0 when several did
  bool inTrash = false;    // for RecordDeleted: the record was in the trash

  bool operator==(const ChangeNotice&) const = default;
};

// Receives a library's notices on the thread that committed, in change order.
class ChangeListener {
 public:
  virtual ~ChangeListener() = default;
  virtual void onChanges(Library& library, const std::vector<ChangeNotice>& notices) = 0;
};

}  // namespace OZ::Store
