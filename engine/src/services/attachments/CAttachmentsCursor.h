#pragma once

#include <cstddef>
#include <vector>

#include "HVServices/IRecordAttachments.h"
#include "Ovalith/CBaseObject.h"
#include "Ovalith/CBasePtr.h"
#include "engine/src/services/attachments/CAttachmentEntry.h"

namespace ozcore {

// A cursor over a record's file attachments, in the order of the field's lines,
// placed on the first one.
class CAttachmentsCursor
    : public Ovalith::CBaseObject<HVServices::IRecordAttachments::IAttachmentsCursor> {
 public:
  // A new object with a count of 0.
  static CAttachmentsCursor* Create(std::vector<Ovalith::CBasePtr<CAttachmentEntry>> entries);

  bool Next() noexcept override;
  HVServices::HVResult GetFileObject(
      HVServices::IRecordAttachments::IAttachment* attachment,
      HVServices::IRecordAttachments::IFileObject** file) noexcept override;
  HVServices::HVResult GetAttachment(
      HVServices::IRecordAttachments::IAttachment** attachment) noexcept override;

 private:
  explicit CAttachmentsCursor(std::vector<Ovalith::CBasePtr<CAttachmentEntry>> entries)
      : m_entries(std::move(entries)) {}

  std::vector<Ovalith::CBasePtr<CAttachmentEntry>> m_entries;
  std::size_t m_index = 0;
};

}  // namespace ozcore
