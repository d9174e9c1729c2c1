#pragma once

#include "Refloom/INotifyChangedRecord.h"
#include "engine/src/services/core/CEngineObject.h"

namespace ozcore {

// Extension 134. The engine learns of stored records from its own store, so
// the window's notices need nothing more than an answer.
class CNotifyChangedRecord : public CEngineObject<Refloom::INotifyChangedRecord> {
 public:
  HVServices::HVResult RecordShown(const void*) noexcept override { return 0; }
  HVServices::HVResult RecordSaved(const void*) noexcept override { return 0; }
};

}  // namespace ozcore
