#pragma once

#include "HVServices/IGeneralService.h"
#include "engine/src/services/core/CEngineObject.h"

namespace ozcore {

// Service 1: file checksums, and the application's events for callers that wait on the
// main thread.
class CGeneralService : public CEngineObject<HVServices::IGeneralService> {
 public:
  HVServices::HVResult GetFileChecksum(const char* path, std::uint32_t* checksum) noexcept override;
  void HandleEvents() noexcept override;
};

}  // namespace ozcore
