/*
 * Reads and changes the settings of one FilterDocument held in memory, each addressed by an id and
 * a modifier, and turns the document's refusals into engine errors.
 */
#include "engine/src/services/import/CFilter.h"

#include "engine/src/services/core/CEngineCall.h"

namespace ozcore {

CFilter* CFilter::Create(OZ::Import::FilterDocument document) {
  return new CFilter(std::move(document));
}

HVServices::HVResult CFilter::GetParam(std::int32_t id, std::int32_t modifier,
                                       HVServices::IWideString** value) noexcept {
  return CEngineCall::Run([&]() -> HVServices::HVResult {
    if (!value) return CEngineCall::Fail(HVServices::kErrNullParameter, "No value out.");
    *value = nullptr;
    auto text = m_document.get(id, modifier);
    // A setting without a value is an error and not an empty string; the out pointer stays null.
    if (!text)
      return CEngineCall::Fail(
          HVServices::kErrNoProperty,
          "The setting " + std::to_string(id) + "/" + std::to_string(modifier) + " has no value.");
    return CEngineCall::SetWideString(value, *text);
  });
}

HVServices::HVResult CFilter::SetParam(std::int32_t id, std::int32_t modifier,
                                       const wchar_t* value) noexcept {
  return CEngineCall::Run([&]() -> HVServices::HVResult {
    // Null is passed on as empty text. The document decides whether a setting may change, and its
    // false becomes the error.
    if (!m_document.set(id, modifier, value ? value : L""))
      return CEngineCall::Fail(HVServices::kErrNullParameter,
                               "The setting " + std::to_string(id) + " cannot be changed.");
    return HVServices::kNoError;
  });
}

}  // namespace ozcore
