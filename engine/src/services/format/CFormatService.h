#pragma once

#include "HVServices/IFormatService.h"
#include "engine/src/services/core/CEngineObject.h"

namespace ozcore {

class FormatServices;

// Service 2: citations, notes and bibliographies of a format request.
class CFormatService : public CEngineObject<HVServices::IFormatService> {
 public:
  explicit CFormatService(FormatServices& shared) : m_shared(shared) {}

  HVServices::HVResult FormatRequest(
      const char* request, HVServices::IFormatServiceCallback* callback) noexcept override;

 private:
  FormatServices& m_shared;
};

}  // namespace ozcore
