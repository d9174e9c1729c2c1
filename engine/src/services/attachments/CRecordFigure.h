#pragma once

#include "HVServices/IRecordAttachments.h"
#include "Ovalith/CBaseObject.h"
#include "Ovalith/CBasePtr.h"
#include "engine/src/services/attachments/CAttachmentEntry.h"

namespace ozcore {

// A record's figure; without one its file entry is not found.
class CRecordFigure : public Ovalith::CBaseObject<HVServices::IRecordAttachments::IRecordFigure> {
 public:
  // A new object with a count of 0; a null entry for a record without figure.
  static CRecordFigure* Create(CAttachmentEntry* entry);

  HVServices::HVResult GetFileObject(
      HVServices::IRecordAttachments::IAttachment* entry,
      HVServices::IRecordAttachments::IFileObject** file) noexcept override;
  HVServices::HVResult GetFileEntry(
      HVServices::IRecordAttachments::IAttachment** entry) noexcept override;

 private:
  explicit CRecordFigure(CAttachmentEntry* entry) : m_entry(entry) {}

  Ovalith::CBasePtr<CAttachmentEntry> m_entry;
};

}  // namespace ozcore
