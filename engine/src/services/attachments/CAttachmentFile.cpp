/*
 * Gives out the path it was created with as a wide string and does not test whether the file
 * exists.
 */
#include "engine/src/services/attachments/CAttachmentFile.h"

#include "engine/src/services/core/CEngineCall.h"

#include "engine/src/services/attachments/CAttachmentFile.h"

#include "engine/src/services/core/CEngineCall.h"
#include "engine/src/storage/TextCodec.h"

namespace ozcore {

CAttachmentFile* CAttachmentFile::Create(std::filesystem::path path) {
  return new CAttachmentFile(std::move(path));
}

HVServices::HVResult CAttachmentFile::GetPath(std::int32_t kind,
                                              HVServices::IWideString** path) noexcept {
  return CEngineCall::Run([&]() -> HVServices::HVResult {
    if (!path) return CEngineCall::Fail(HVServices::kErrNullParameter, "No path out.");
    *path = nullptr;
    // Kind 0 is the one kind answered. The out pointer was nulled just before, so a caller asking
    // for kind 1, say, gets the error and no stale pointer.
    if (kind != 0)
      return CEngineCall::Fail(HVServices::kErrNotImplemented,
                               "Only the full path of an attached file is given.");
    return CEngineCall::SetWideString(path, OZ::Store::TextCodec::toWide(m_path.string()));
  });
}

}  // namespace ozcore
