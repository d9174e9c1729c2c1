#pragma once

#include "Refloom/IRenameSink.h"
#include "app/core/Records/OZRecord.h"
#include "foundation/Common/CStyledString.h"

namespace Refloom {

// The fields of one reference for the engine while it renames an attached file
// after them. Holds a copy of the record; lives for one engine call.
class IRenameSinkImp : public IRenameSink {
 public:
  explicit IRenameSinkImp(const OZRecord& record) : m_record(record) {}
  virtual ~IRenameSinkImp() = default;

  // One text per id, in order; 23000 when the list cannot be filled.
  HVServices::HVResult GetFields(const HVServices::FieldID* ids, std::int32_t count,
                                 HVServices::IWideStringList** texts) noexcept override;
  // The reference type (field 1) as its number; any other field as the record holds it.
  CStyledString GetField(HVServices::FieldID id) const;

 private:
  OZRecord m_record;
};

}  // namespace Refloom
