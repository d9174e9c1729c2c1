#pragma once

#include <cstdint>
#include <vector>

#include "storage/FieldIds.h"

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
  // What a change touched: the whole record, or one field.
  enum class Hint { WholeRecord = 0, OneField = 1 };

  Kind kind = Kind::RecordChanged;
  RecNo recno = 0;
  std::int64_t groupId = 0;
  Hint hint = Hint::WholeRecord;
  FieldId field = 0;  // with Hint::OneField

  bool operator==(const ChangeNotice&) const = default;
};

// Receives a library's notices on the thread that committed, in change order.
class ChangeListener {
 public:
  virtual ~ChangeListener() = default;
  virtual void onChanges(Library& library, const std::vector<ChangeNotice>& notices) = 0;
};

}  // namespace OZ::Store
