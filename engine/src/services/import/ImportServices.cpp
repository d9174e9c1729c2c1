/*
 * Adds the import services to a request, in the order in which they depend on each other. The
 * translation is built from the filter and reference type services, and the importer from the
 * request, the database service and the translation.
 */
#include "engine/src/services/import/ImportServices.h"

#include <memory>

#include "HVServices/ServiceIds.h"
#include "engine/src/services/core/CRequest.h"
#include "engine/src/services/import/CConnectionService.h"
#include "engine/src/services/import/CFilterService.h"
#include "engine/src/services/import/CImportTranslation.h"
#include "engine/src/services/import/CImporter.h"
#include "engine/src/services/library/CDatabaseService.h"
#include "engine/src/services/library/CReferenceTypeService.h"
#include "engine/src/services/remote/CRemoteDatabase.h"

namespace ozcore {

void InstallImportServices(CRequest& request) {
  using namespace HVServices;
  // The request takes ownership of the service; the pointer returned is kept just to build the
  // translation below.
  auto* filters = request.AddService(ExtensionID::kFilter, std::make_unique<CFilterService>());
  request.AddService(ExtensionID::kConnection, std::make_unique<CConnectionService>());
  request.AddService(ExtensionID::kRemoteDatabase, std::make_unique<CRemoteDatabases>());
  // The reference type and database services must already be in the request, since both pointers
  // are dereferenced below without a test.
  auto* types =
      dynamic_cast<CReferenceTypeService*>(request.GetExtension(ExtensionID::kReferenceType));
  auto* databases = dynamic_cast<CDatabaseService*>(request.GetService(ServiceID::kDatabase));
  auto* translation = request.AddService(ServiceID::kImportTranslation,
                                         std::make_unique<CImportTranslation>(*filters, *types));
  request.AddService(ExtensionID::kImporter,
                     std::make_unique<CImporter>(request, *databases, *translation));
}

}  // namespace ozcore
