#pragma once

#include <cstdint>

#include "HVServices/Types.h"
#include "Ovalith/IBase.h"

namespace HVServices {

class IDatabase;
class IRecordList;

// An ordered list of open libraries; item 0 is the user library.
class IDatabaseList : public Ovalith::IBase {
 public:
  [[nodiscard]] virtual HVResult AddDatabase(IDatabase* database) noexcept = 0;
  virtual std::int32_t GetCount() noexcept = 0;
  [[nodiscard]] virtual HVResult GetDatabaseAt(std::int32_t index,
                                               IDatabase** database) noexcept = 0;
  [[nodiscard]] virtual HVResult GetDatabaseForKey(const char* recordKey,
                                                   IDatabase** database) noexcept = 0;
  // kErrNoProperty when the library is not in the list.
  [[nodiscard]] virtual HVResult RemoveDatabase(IDatabase* database) noexcept = 0;
  // A new, empty record list for records of the listed libraries.
  [[nodiscard]] virtual HVResult CreateRecordList(IRecordList** list) noexcept = 0;
};

}  // namespace HVServices
