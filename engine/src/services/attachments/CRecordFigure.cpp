/*
 * Answers for the figure of one record: GetFileEntry hands out the stored entry with a reference
 * for the caller, and GetFileObject turns such an entry into a file object.
 */
#include "engine/src/services/attachments/CRecordFigure.h"

#include "engine/src/services/attachments/CRecordFigure.h"
#include "engine/src/services/core/CEngineCall.h"

#include "engine/src/services/core/CEngineCall.h"

namespace ozcore {

CRecordFigure* CRecordFigure::Create(CAttachmentEntry* entry) {
  return new CRecordFigure(entry);
}

HVServices::HVResult CRecordFigure::GetFileObject(
    HVServices::IRecordAttachments::IAttachment* entry,
    HVServices::IRecordAttachments::IFileObject** file) noexcept {
  return CEngineCall::Run([&]() -> HVServices::HVResult {
    // Cleared before the entry is checked, so a refused entry leaves null and no stale pointer.
    if (file) *file = nullptr;
    // The cast gives null both for a null entry and for one of another class, so both get the same
    // error.
    auto* mine = dynamic_cast<CAttachmentEntry*>(entry);
    if (!mine) return CEngineCall::Fail(HVServices::kErrNullParameter, "No figure entry given.");
    return mine->MakeFileObject(file);
  });
}

HVServices::HVResult CRecordFigure::GetFileEntry(
    HVServices::IRecordAttachments::IAttachment** entry) noexcept {
  if (!entry) return CEngineCall::Fail(HVServices::kErrNullParameter, "No entry out.");
  *entry = nullptr;
  if (!m_entry) return CEngineCall::Fail(HVServices::kErrNoProperty, "The record has no figure.");
  m_entry->AddRef();
  *entry = m_entry.get();
  return HVServices::kNoError;
}

}  // namespace ozcore
