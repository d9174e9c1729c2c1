#pragma once

#include <memory>

#include "Ovalith/CBaseObject.h"
#include "Refloom/IFilter.h"
#include "engine/src/import/FilterDocument.h"

namespace ozcore {

// An import filter or connection file as the application holds it: its settings
// in memory, written to a file only through the service's SaveFile.
class CFilter : public Ovalith::CBaseObject<Refloom::IFilter> {
 public:
  // A new object with a count of 0.
  static CFilter* Create(OZ::Import::FilterDocument document);

  HVServices::HVResult GetParam(std::int32_t id, std::int32_t modifier,
                                HVServices::IWideString** value) noexcept override;
  HVServices::HVResult SetParam(std::int32_t id, std::int32_t modifier,
                                const wchar_t* value) noexcept override;

  OZ::Import::FilterDocument& Document() { return m_document; }

 private:
  explicit CFilter(OZ::Import::FilterDocument document) : m_document(std::move(document)) {}

  OZ::Import::FilterDocument m_document;
};

}  // namespace ozcore
