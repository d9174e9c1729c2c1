/*
 * Declares the front for group stamps, which adds no fields: the library comes from the `groups`
 * argument of each call, so one object can serve several libraries.
 */
#pragma once

#include "Refloom/IGroupRecordStamps.h"
#include "engine/src/services/core/CEngineObject.h"

namespace ozcore {

// Extension 116: the record stamps of a library's groups.
class CGroupRecordStamps : public CEngineObject<Refloom::IGroupRecordStamps> {
 public:
  // `groups` must be a CGroups and `current` must not be null.
  HVServices::HVResult IsStampCurrent(HVServices::IGroups* groups, const char* groupId,
                                      bool* current) noexcept override;
  HVServices::HVResult UpdateStamp(HVServices::IGroups* groups,
                                   const char* groupId) noexcept override;
  HVServices::HVResult InvalidateStamp(HVServices::IGroups* groups,
                                       const char* groupId) noexcept override;
};

}  // namespace ozcore
