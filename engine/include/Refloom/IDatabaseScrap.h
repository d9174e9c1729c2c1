#pragma once

#include <cstdint>

#include "HVServices/ResultCodes.h"
#include "HVServices/Types.h"
#include "Ovalith/IBase.h"

namespace HVServices {
class IDatabase;
class IProgress;
class IRecordList;
class IWideString;
}  // namespace HVServices

namespace Refloom {

// The application's buffer for the clipboard's bytes, owned by the caller (no
// reference count). The engine's writes append; its reads take the next bytes
// from a position that starts at 0.
class IDatabaseScrapSink {
 public:
  virtual ~IDatabaseScrapSink() = default;
  // Copies the next `count` bytes and moves past them; false, copying nothing,
  // when fewer than `count` bytes are left.
  virtual bool Read(void* buffer, std::uint64_t count) noexcept = 0;
  virtual bool Write(const void* buffer, std::uint64_t count) noexcept = 0;
};

// Extension 131: the clipboard's forms of records. The serialized form carries
// the records with their files, which the engine holds in the records' library
// while they are on the clipboard; the id form names the records. Both are
// opaque to the application. Bytes read from a sink are checked: a short or
// damaged form fails with kErrMemory and changes nothing.
class IDatabaseScrap : public Ovalith::IBase {
 public:
  // The serialized form of the records.
  [[nodiscard]] virtual HVServices::HVResult SerializeRecords(
      HVServices::IRecordList* records, IDatabaseScrapSink* sink,
      HVServices::IProgress* progress) noexcept = 0;
  // Adds serialized records to a library, with copies of their files; the new
  // records come back as a list (one reference).
  [[nodiscard]] virtual HVServices::HVResult InsertRecords(
      IDatabaseScrapSink* sink, HVServices::IDatabase* database, HVServices::IProgress* progress,
      HVServices::IRecordList** inserted) noexcept = 0;
  // The id form of the records.
  [[nodiscard]] virtual HVServices::HVResult WriteRecordIds(HVServices::IRecordList* records,
                                                            IDatabaseScrapSink* sink) noexcept = 0;
  // The records of one library that an id form names and that it still holds.
  [[nodiscard]] virtual HVServices::HVResult ResolveRecordIds(
      IDatabaseScrapSink* sink, HVServices::IDatabase* database,
      HVServices::IRecordList** records) noexcept = 0;
  [[nodiscard]] virtual HVServices::HVResult Reserved8() noexcept {
    return HVServices::kErrNotImplemented;
  }
  // Serialized records as plain text: their temporary citations.
  [[nodiscard]] virtual HVServices::HVResult RecordsText(
      IDatabaseScrapSink* sink, HVServices::IWideString** text) noexcept = 0;
};

}  // namespace Refloom
