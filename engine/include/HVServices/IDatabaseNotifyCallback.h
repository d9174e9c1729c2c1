#pragma once

#include "Ovalith/IBase.h"

namespace HVServices {

// A library's change reports, delivered on the main thread after each commit,
// in the order of the changes. Ids are narrow text (record keys, group ids);
// the flag is the engine's and is passed on unchanged.
class IDatabaseNotifyCallback : public Ovalith::IBase {
 public:
  virtual void OnRecordCreated(const char* recordKey, bool flag) noexcept = 0;
  // Superseded by OnRecordChangedEx, which the engine always calls instead.
  virtual void OnRecordChanged(const char* recordKey, bool flag) noexcept = 0;
  virtual void OnRecordDeleted(const char* recordKey, bool flag) noexcept = 0;
  virtual void OnDatabaseClosed(bool flag) noexcept = 0;
  virtual void OnGroupChanged(const char* groupId, bool flag) noexcept = 0;
  virtual void OnGroupDeleted(const char* groupId, bool flag) noexcept = 0;
  virtual void OnRecordPutInTrash(const char* recordKey, bool flag) noexcept = 0;
  virtual void OnRecordSalvagedFromTrash(const char* recordKey, bool flag) noexcept = 0;
};

}  // namespace HVServices
