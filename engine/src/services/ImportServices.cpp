/*
 * Registers the import services on a request and wires them by reference: the translation gets the
 * filters and reference types, the importer gets the request, the database and the translation.
 */
#include "services/ImportServices.h"

#include <memory>

#include "HVServices/ServiceIds.h"
#include "core/CRequest.h"
#include "services/CDatabaseService.h"
#include "services/CFilterService.h"
#include "services/CImportTranslation.h"
#include "services/CImporter.h"
#include "services/CReferenceTypeService.h"

namespace ozcore {

void InstallImportServices(CRequest& request) {
  using namespace HVServices;
  auto* filters = request.AddService(ExtensionID::kFilter, std::make_unique<CFilterService>());
  // The reference type and database services must be on the request already;
  // InstallStorageServices registers both, so it has to run before this.
  auto* types =
      dynamic_cast<CReferenceTypeService*>(request.GetExtension(ExtensionID::kReferenceType));
  auto* databases = dynamic_cast<CDatabaseService*>(request.GetService(ServiceID::kDatabase));
  auto* translation = request.AddService(ServiceID::kImportTranslation,
                                         std::make_unique<CImportTranslation>(*filters, *types));
  request.AddService(ExtensionID::kImporter,
                     std::make_unique<CImporter>(request, *databases, *translation));
}

}  // namespace ozcore
