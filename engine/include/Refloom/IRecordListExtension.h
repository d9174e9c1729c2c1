#pragma once

#include "HVServices/Types.h"
#include "Ovalith/IBase.h"

namespace HVServices {
class IRecordList;
}

namespace Refloom {

// Extension 105: set algebra on record lists, giving new lists.
class IRecordListExtension : public Ovalith::IBase {
 public:
  [[nodiscard]] virtual HVServices::HVResult Reserved4() noexcept { return 23004; }
  [[nodiscard]] virtual HVServices::HVResult Reserved5() noexcept { return 23004; }
  [[nodiscard]] virtual HVServices::HVResult Reserved6() noexcept { return 23004; }
  [[nodiscard]] virtual HVServices::HVResult Copy(HVServices::IRecordList* list,
                                                  HVServices::IRecordList** copy) noexcept = 0;
  [[nodiscard]] virtual HVServices::HVResult Union(HVServices::IRecordList* a,
                                                   HVServices::IRecordList* b,
                                                   HVServices::IRecordList** result) noexcept = 0;
  [[nodiscard]] virtual HVServices::HVResult Intersection(
      HVServices::IRecordList* a, HVServices::IRecordList* b,
      HVServices::IRecordList** result) noexcept = 0;
  // The records of a that b lacks.
  [[nodiscard]] virtual HVServices::HVResult Difference(
      HVServices::IRecordList* a, HVServices::IRecordList* b,
      HVServices::IRecordList** result) noexcept = 0;
  [[nodiscard]] virtual HVServices::HVResult Reserved11() noexcept { return 23004; }
  [[nodiscard]] virtual HVServices::HVResult Reserved12() noexcept { return 23004; }
  [[nodiscard]] virtual HVServices::HVResult Reserved13() noexcept { return 23004; }
  [[nodiscard]] virtual HVServices::HVResult RemoveRecordKey(HVServices::IRecordList* list,
                                                             const char* key) noexcept = 0;
  [[nodiscard]] virtual HVServices::HVResult Contains(HVServices::IRecordList* list,
                                                      const char* key, bool* found) noexcept = 0;
};

}  // namespace Refloom
