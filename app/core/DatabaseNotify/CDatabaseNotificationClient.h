#pragma once

#include "HVServices/RecordChangedHint.h"

namespace Common {

// A receiver of a library's change reports (through CDatabaseNotificationHelper).
// Ids are narrow text; the flag and the hint are passed on as the engine gives them.
class CDatabaseNotificationClient {
 public:
  // Unregisters the client everywhere, so that a destroyed client is never called.
  virtual ~CDatabaseNotificationClient();

  virtual void OnDatabaseClosed(bool flag) = 0;
  virtual void OnRecordCreated(const char* recordId, bool flag) = 0;
  virtual void OnRecordChanged(const char* recordId, bool flag,
                               const HVServices::RecordChangedHint& hint) = 0;
  virtual void OnRecordDeleted(const char* recordId, bool flag) = 0;
  virtual void OnGroupChanged(const char* groupId, bool flag) = 0;
  virtual void OnGroupDeleted(const char* groupId, bool flag) = 0;
  virtual void OnRecordPutInTrash(const char* recordId, bool flag) = 0;
  virtual void OnRecordSalvagedFromTrash(const char* recordId, bool flag) = 0;
};

}  // namespace Common
