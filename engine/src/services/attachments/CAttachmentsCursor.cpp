/*
 * Walks a fixed list of entries by index: GetAttachment gives the entry under the index, Next
 * moves on, and GetFileObject works from an entry the caller passes in, wherever the cursor
 * stands.
 */
#include "engine/src/services/attachments/CAttachmentsCursor.h"

#include "engine/src/services/attachments/CAttachmentsCursor.h"
#include "engine/src/services/core/CEngineCall.h"

#include "engine/src/services/core/CEngineCall.h"

namespace ozcore {

CAttachmentsCursor* CAttachmentsCursor::Create(
    std::vector<Ovalith::CBasePtr<CAttachmentEntry>> entries) {
  return new CAttachmentsCursor(std::move(entries));
}

bool CAttachmentsCursor::Next() noexcept {
  // The index stops at the size. With two entries, Next goes from 0 to 1 and returns true, then
  // from 1 to 2 and returns false; further calls stay at 2.
  if (m_index < m_entries.size()) ++m_index;
  return m_index < m_entries.size();
}

HVServices::HVResult CAttachmentsCursor::GetFileObject(
    HVServices::IRecordAttachments::IAttachment* attachment,
    HVServices::IRecordAttachments::IFileObject** file) noexcept {
  return CEngineCall::Run([&]() -> HVServices::HVResult {
    if (file) *file = nullptr;
    // The cast yields null for a null pointer and for an object of another class alike, so both
    // end in the same error.
    auto* entry = dynamic_cast<CAttachmentEntry*>(attachment);
    if (!entry)
      return CEngineCall::Fail(HVServices::kErrNullParameter, "No attachment of this engine.");
    return entry->MakeFileObject(file);
  });
}

HVServices::HVResult CAttachmentsCursor::GetAttachment(
    HVServices::IRecordAttachments::IAttachment** attachment) noexcept {
  if (!attachment) return CEngineCall::Fail(HVServices::kErrNullParameter, "No attachment out.");
  *attachment = nullptr;
  if (m_index >= m_entries.size())
    return CEngineCall::Fail(HVServices::kErrNoProperty, "The cursor stands on no attachment.");
  CAttachmentEntry* entry = m_entries[m_index].get();
  entry->AddRef();
  *attachment = entry;
  return HVServices::kNoError;
}

}  // namespace ozcore
