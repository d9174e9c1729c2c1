#pragma once

#include <cstdint>

#include "HVServices/ResultCodes.h"
#include "HVServices/Types.h"
#include "Ovalith/IBase.h"

namespace HVServices {

class IDatabase;
class IString;

// An ordered list of record keys ("<session>:<record number>"); a list may hold
// records of several libraries. The set operations change this list in place.
class IRecordList : public Ovalith::IBase {
 public:
  virtual std::int64_t GetCount() noexcept = 0;
  [[nodiscard]] virtual HVResult GetRecordKey(std::int64_t index, IString** key) noexcept = 0;
  [[nodiscard]] virtual HVResult GetRecordDatabase(const char* key,
                                                   IDatabase** database) noexcept = 0;
  // Sorts by a "recordlist_sort" sort order (UTF-8 XML).
  [[nodiscard]] virtual HVResult SortRecords(const char* sortXml) noexcept = 0;
  [[nodiscard]] virtual HVResult AddRecordKey(const char* key) noexcept = 0;
  [[nodiscard]] virtual HVResult CopyRange(std::int64_t first, std::int64_t count,
                                           IRecordList** copy) noexcept = 0;
  [[nodiscard]] virtual HVResult RemoveAll() noexcept = 0;
  // Appends every entry of the other list, duplicates included.
  [[nodiscard]] virtual HVResult AppendList(IRecordList* other) noexcept = 0;
  // Adds the other list's records that this list lacks, in their order.
  [[nodiscard]] virtual HVResult Union(IRecordList* other) noexcept = 0;
  [[nodiscard]] virtual HVResult Copy(IRecordList** copy) noexcept = 0;
  // Keeps the records that the other list holds too.
  [[nodiscard]] virtual HVResult Intersect(IRecordList* other) noexcept = 0;
  // Keeps the records that the other list lacks.
  [[nodiscard]] virtual HVResult Difference(IRecordList* other) noexcept = 0;
  // Removes every entry of the records that the other list holds.
  [[nodiscard]] virtual HVResult RemoveList(IRecordList* other) noexcept = 0;
  [[nodiscard]] virtual HVResult Reserved17() noexcept { return kErrNotImplemented; }
  // Removes the entries of that record.
  [[nodiscard]] virtual HVResult RemoveRecordKey(const char* key) noexcept = 0;
  [[nodiscard]] virtual HVResult Reserved19() noexcept { return kErrNotImplemented; }
  [[nodiscard]] virtual HVResult Reserved20() noexcept { return kErrNotImplemented; }
};

}  // namespace HVServices
