#pragma once

#include <filesystem>

#include "HVServices/IRecordAttachments.h"
#include "Ovalith/CBaseObject.h"

namespace ozcore {

// The file behind an attachment or a figure.
class CAttachmentFile : public Ovalith::CBaseObject<HVServices::IRecordAttachments::IFileObject> {
 public:
  // A new object with a count of 0.
  static CAttachmentFile* Create(std::filesystem::path path);

  HVServices::HVResult GetPath(std::int32_t kind, HVServices::IWideString** path) noexcept override;

 private:
  explicit CAttachmentFile(std::filesystem::path path) : m_path(std::move(path)) {}

  std::filesystem::path m_path;
};

}  // namespace ozcore
