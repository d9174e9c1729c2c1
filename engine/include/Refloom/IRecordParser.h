#pragma once

#include <cstdint>

#include "HVServices/Types.h"
#include "Ovalith/IBase.h"

namespace HVServices {
class IDatabase;
class IRecordList;
}  // namespace HVServices

namespace Refloom {

class IParsedRecord;

// Extension 100: hands out parsed records.
class IRecordParser : public Ovalith::IBase {
 public:
  // From the engine's record text (UTF-8).
  [[nodiscard]] virtual HVServices::HVResult ParseRecord(const char* text,
                                                         IParsedRecord** record) noexcept = 0;
  [[nodiscard]] virtual HVServices::HVResult OpenRecord(HVServices::IDatabase* database,
                                                        const char* key,
                                                        IParsedRecord** record) noexcept = 0;
  [[nodiscard]] virtual HVServices::HVResult ParseListRecord(HVServices::IRecordList* list,
                                                             const char* key,
                                                             IParsedRecord** record) noexcept = 0;
  [[nodiscard]] virtual HVServices::HVResult ParseRecordAt(HVServices::IRecordList* list,
                                                           std::int64_t index,
                                                           IParsedRecord** record) noexcept = 0;
  // An empty record that becomes a new record of the library when it is saved.
  [[nodiscard]] virtual HVServices::HVResult NewRecord(HVServices::IDatabase* database,
                                                       IParsedRecord** record) noexcept = 0;
  // The list's record at the index with only the fields named read, besides its type, dates,
  // number and foreign key: for a reader that shows a few fields of many records. The
  // other fields read as empty; the record cannot be saved. Ids of no stored field are
  // passed over.
  [[nodiscard]] virtual HVServices::HVResult ParseRecordFieldsAt(
      HVServices::IRecordList* list, std::int64_t index, const HVServices::FieldID* fields,
      std::int32_t count, IParsedRecord** record) noexcept = 0;
  // The list's records at `indexCount` indexes, each as ParseRecordFieldsAt gives it, read
  // together in one transaction of each library: for a reader that shows the rows in sight
  // at once. records[i] gets the record at indexes[i], or null when that one cannot be read
  // (out of the list, deleted meanwhile), the others read still; the call fails only when
  // none can be read for its arguments or its library.
  [[nodiscard]] virtual HVServices::HVResult ParseRecordsFieldsAt(
      HVServices::IRecordList* list, const std::int64_t* indexes, std::int32_t indexCount,
      const HVServices::FieldID* fields, std::int32_t fieldCount,
      IParsedRecord** records) noexcept = 0;
};

}  // namespace Refloom
