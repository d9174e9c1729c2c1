#pragma once

#include <filesystem>
#include <string>

#include "HVServices/IRecordAttachments.h"
#include "Ovalith/CBaseObject.h"

namespace ozcore {

// One file attachment or the figure of a record: the field's text for it and
// the file it names (empty when it names no local file).
class CAttachmentEntry : public Ovalith::CBaseObject<HVServices::IRecordAttachments::IAttachment> {
 public:
  // A new object with a count of 0.
  static CAttachmentEntry* Create(std::wstring text, std::filesystem::path target);

  const std::wstring& Text() const { return m_text; }
  const std::filesystem::path& Target() const { return m_target; }
  // The entry's file object with one reference; 23008 when it names no local file.
  HVServices::HVResult MakeFileObject(HVServices::IRecordAttachments::IFileObject** file) const;

 private:
  CAttachmentEntry(std::wstring text, std::filesystem::path target)
      : m_text(std::move(text)), m_target(std::move(target)) {}

  std::wstring m_text;
  std::filesystem::path m_target;
};

}  // namespace ozcore
