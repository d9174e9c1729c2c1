#include "engine/src/services/attachments/CImageCollection.h"

#include "HVServices/IWideString.h"
#include "engine/src/attachments/AttachmentPaths.h"
#include "engine/src/services/core/CEngineCall.h"
#include "engine/src/services/library/CDatabase.h"

#include "engine/src/services/attachments/CImageCollection.h"

#include "engine/src/services/core/CEngineCall.h"
#include "engine/src/services/library/CDatabase.h"
#include "engine/src/storage/Library.h"
#include "engine/src/storage/TextCodec.h"

namespace ozcore {

CImageCollection* CImageCollection::Create(CDatabase& database) {
  return new CImageCollection(database);
}

CImageCollection::CImageCollection(CDatabase& database) : m_database(&database) {}

HVServices::HVResult CImageCollection::DeleteImage(const wchar_t* key, bool anyOnScrap) noexcept {
  return CEngineCall::Run([&]() -> HVServices::HVResult {
    OZ::Store::Library* lib = nullptr;
    if (HVServices::HVResult rc = m_database->Store(lib)) return rc;
    if (anyOnScrap || !key || !*key) return HVServices::kNoError;
    const auto target = AttachmentPaths::FigureTarget(key, lib->dataFolder());
    if (!AttachmentPaths::RemoveStoredFile(target, lib->dataFolder()))
      return CEngineCall::Fail(HVServices::kErrNoProperty,
                               "No figure of the library's data folder was deleted for " +
                                   OZ::Store::TextCodec::toUtf8(key) + ".");
    return HVServices::kNoError;
  });
}

HVServices::HVResult CImageCollection::KeyToPath(const wchar_t* key,
                                                 HVServices::IWideString* path) noexcept {
  return CEngineCall::Run([&]() -> HVServices::HVResult {
    if (!path) return CEngineCall::Fail(HVServices::kErrNullParameter, "No path given.");
    OZ::Store::Library* lib = nullptr;
    if (HVServices::HVResult rc = m_database->Store(lib)) return rc;
    const auto target = AttachmentPaths::FigureTarget(key ? key : L"", lib->dataFolder());
    if (target.empty())
      return CEngineCall::Fail(HVServices::kErrNoProperty, "The key names no figure.");
    return path->assign(OZ::Store::TextCodec::toWide(target.string()).c_str());
  });
}

}  // namespace ozcore
