#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "HVServices/IRecordAttachments.h"
#include "Ovalith/CBaseObject.h"
#include "Ovalith/CBasePtr.h"
#include "engine/src/services/attachments/CAttachmentEntry.h"

namespace ozcore {

// The file attachments (field 34) and the figure (field 55) of one record, as
// they stood when the object was made (IDatabase slot 34).
class CRecordAttachments : public Ovalith::CBaseObject<HVServices::IRecordAttachments> {
 public:
  // A new object with a count of 0 over the two fields' texts.
  static CRecordAttachments* Create(const std::wstring& links, const std::wstring& figure,
                                    const std::filesystem::path& dataFolder);

  HVServices::HVResult GetAttachmentsCursor(
      HVServices::IRecordAttachments::IAttachmentsCursor** cursor) noexcept override;
  HVServices::HVResult GetFigure(
      HVServices::IRecordAttachments::IRecordFigure** figure) noexcept override;

 private:
  CRecordAttachments() = default;

  std::vector<Ovalith::CBasePtr<CAttachmentEntry>> m_links;
  Ovalith::CBasePtr<CAttachmentEntry> m_figure;
};

}  // namespace ozcore
