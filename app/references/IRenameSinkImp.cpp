/*
 * Gives the engine the fields of one copied record as a list of texts, each fetched through
 * GetField in the order of the ids.
 */
#include "app/references/IRenameSinkImp.h"

#include <string>

#include "HVServices/IWideStringList.h"
#include "HVServices/ResultCodes.h"
#include "Ovalith/CBasePtr.h"
#include "app/core/Controllers/IWideStringListImp.h"
#include "foundation/Common/CaughtFailure.h"

namespace Refloom {

CStyledString IRenameSinkImp::GetField(HVServices::FieldID id) const {
  if (id == 1) return CStyledString(std::to_wstring(m_record.GetReferenceType()).c_str());
  return m_record.GetField(id);
}

HVServices::HVResult IRenameSinkImp::GetFields(const HVServices::FieldID* ids, std::int32_t count,
                                               HVServices::IWideStringList** texts) noexcept {
  // The method is noexcept, so an exception that got past the catch would end the program.
  try {
    if (!texts || (count > 0 && !ids)) return HVServices::kErrGeneric;
    *texts = nullptr;
    // The pointer owns the list until Detach; an early return releases it and leaves the caller's
    // pointer null.
    Ovalith::CBasePtr<HVServices::IWideStringList> list(
        HVServices::IWideStringListImp::CreateInstance());
    if (!list) return HVServices::kErrGeneric;
    for (std::int32_t i = 0; i < count; ++i) {
      // The growth is checked because a text missing from the list would shift the later ones
      // against their ids.
      const std::uint32_t before = list->size();
      list->push_back(GetField(ids[i]).text.c_str());
      if (list->size() != before + 1) return HVServices::kErrGeneric;
    }
    *texts = list.Detach();
    return HVServices::kNoError;
  } catch (...) {
    Common::LogCaught();
    return HVServices::kErrGeneric;
  }
}

}  // namespace Refloom
