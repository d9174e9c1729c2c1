#include "engine/src/services/attachments/CPdfCollection.h"

#include <algorithm>
#include <string>
#include <vector>

#include "HVServices/IWideString.h"
#include "engine/src/attachments/AttachmentPaths.h"
#include "engine/src/services/core/CEngineCall.h"
#include "engine/src/services/library/CDatabase.h"
#include "engine/src/storage/Library.h"
#include "engine/src/storage/TextCodec.h"

namespace ozcore {

CPdfCollection* CPdfCollection::Create(CDatabase& database) {
  return new CPdfCollection(database);
}

CPdfCollection::CPdfCollection(CDatabase& database) : m_database(&database) {}

HVServices::HVResult CPdfCollection::RemoveLink(std::int64_t index,
                                                HVServices::IWideString* value) noexcept {
  return CEngineCall::Run([&]() -> HVServices::HVResult {
    if (!value) return CEngineCall::Fail(HVServices::kErrNullParameter, "No value given.");
    std::vector<std::wstring> lines = AttachmentPaths::Lines(value->c_str() ? value->c_str() : L"");
    if (index < 0 || static_cast<std::size_t>(index) >= lines.size())
      return CEngineCall::Fail(HVServices::kErrMemory,
                               "The value has no link at index " + std::to_string(index) + ".");
    lines.erase(lines.begin() + index);
    return value->assign(AttachmentPaths::Join(lines).c_str());
  });
}

HVServices::HVResult CPdfCollection::DeleteUnreferenced(const wchar_t* links, const wchar_t* value,
                                                        bool anyOnScrap) noexcept {
  return CEngineCall::Run([&]() -> HVServices::HVResult {
    OZ::Store::Library* lib = nullptr;
    if (HVServices::HVResult rc = m_database->Store(lib)) return rc;
    // Records on the scrap may still be pasted with their files.
    if (anyOnScrap || !links) return HVServices::kNoError;
    const auto kept = AttachmentPaths::Lines(value ? value : L"");
    for (const auto& link : AttachmentPaths::Lines(links)) {
      // Files linked where they lie are the user's own; only stored copies go.
      if (!AttachmentPaths::IsStoredLink(link)) continue;
      if (std::find(kept.begin(), kept.end(), link) != kept.end()) continue;
      const auto target = AttachmentPaths::LinkTarget(link, lib->dataFolder());
      (void)AttachmentPaths::RemoveStoredFile(target, lib->dataFolder());
    }
    return HVServices::kNoError;
  });
}

HVServices::HVResult CPdfCollection::ListLinks(const wchar_t* value, IGetLinkInfoSink* sink,
                                               std::int32_t flag) noexcept {
  (void)flag;
  return CEngineCall::Run([&]() -> HVServices::HVResult {
    if (!sink) return CEngineCall::Fail(HVServices::kErrNullParameter, "No sink given.");
    OZ::Store::Library* lib = nullptr;
    if (HVServices::HVResult rc = m_database->Store(lib)) return rc;
    for (const auto& link : AttachmentPaths::Lines(value ? value : L"")) {
      const auto target = AttachmentPaths::LinkTarget(link, lib->dataFolder());
      const std::wstring path =
          target.empty() ? link : OZ::Store::TextCodec::toWide(target.string());
      const bool relative = AttachmentPaths::IsStoredLink(link);
      if (!sink->WriteLinkInfo(link.c_str(), path.c_str())) break;
      if (!sink->WriteLinkInfoEx(link.c_str(), path.c_str(), relative, link.c_str())) break;
    }
    return HVServices::kNoError;
  });
}

}  // namespace ozcore
