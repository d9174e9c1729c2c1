#pragma once

#include "HVServices/IDatabaseNotifyCallback.h"
#include "HVServices/RecordChangedHint.h"

namespace HVServices {

// The change callback registered with the database service for one library.
class IDatabaseNotifyCallback2 : public IDatabaseNotifyCallback {
 public:
  virtual void OnRecordChangedEx(const char* recordKey, bool flag,
                                 const RecordChangedHint& hint) noexcept = 0;
};

}  // namespace HVServices
