#pragma once

#include "HVServices/IFormatService.h"
#include "engine/src/services/core/CEngineObject.h"

namespace ozcore {

class CRequest;
class FormatServices;

// Service 2: citations, notes and bibliographies of a format request, and the temporary
// citations of a manuscript.
class CFormatService : public CEngineObject<HVServices::IFormatService> {
 public:
  CFormatService(CRequest& request, FormatServices& shared)
      : m_request(request), m_shared(shared) {}

  HVServices::HVResult FormatRequest(
      const char* request, HVServices::IFormatServiceCallback* callback) noexcept override;
  HVServices::HVResult FormatManuscript(
      const char* text, HVServices::IFormatServiceCallback* callback) noexcept override;

 private:
  CRequest& m_request;
  FormatServices& m_shared;
};

}  // namespace ozcore
