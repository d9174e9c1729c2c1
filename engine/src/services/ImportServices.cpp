#include "services/ImportServices.h"

#include <memory>

#include "HVServices/ServiceIds.h"
#include "core/CRequest.h"
#include "services/CFilterService.h"

namespace ozcore {

void InstallImportServices(CRequest& request) {
  using namespace HVServices;
  request.AddService(ExtensionID::kFilter, std::make_unique<CFilterService>());
}

}  // namespace ozcore
