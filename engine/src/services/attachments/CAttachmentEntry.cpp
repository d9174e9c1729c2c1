/*
 * Hands out an attachment's target path as a reference-counted file object, without looking at the
 * disk.
 */
#include "engine/src/services/attachments/CAttachmentEntry.h"

#include "engine/src/services/attachments/CAttachmentFile.h"
#include "engine/src/services/core/CEngineCall.h"

#include "engine/src/services/attachments/CAttachmentEntry.h"

#include "engine/src/services/attachments/CAttachmentFile.h"
#include "engine/src/services/core/CEngineCall.h"
#include "engine/src/storage/TextCodec.h"

namespace ozcore {

CAttachmentEntry* CAttachmentEntry::Create(std::wstring text, std::filesystem::path target) {
  return new CAttachmentEntry(std::move(text), std::move(target));
}

HVServices::HVResult CAttachmentEntry::MakeFileObject(
    HVServices::IRecordAttachments::IFileObject** file) const {
  if (!file) return CEngineCall::Fail(HVServices::kErrNullParameter, "No file out.");
  *file = nullptr;
  // An entry can hold text that leads to no local path; it is still a valid entry, and only the
  // request for its file fails.
  if (m_target.empty())
    return CEngineCall::Fail(
        HVServices::kErrNoProperty,
        "The link " + OZ::Store::TextCodec::toUtf8(m_text) + " names no file of this computer.");
  CAttachmentFile* made = CAttachmentFile::Create(m_target);
  // Raises the count from 0 to 1, and that one reference belongs to the caller.
  made->AddRef();
  *file = made;
  return HVServices::kNoError;
}

}  // namespace ozcore
