/*
 * Registers the storage services on a request and connects them by reference. The database service
 * and the reference types are created here and passed on to the services that work on them, so the
 * order of registration follows those dependencies.
 */
#include "engine/src/services/StorageServices.h"

#include <memory>

#include "HVServices/ServiceIds.h"
#include "engine/src/core/CIdleExtension.h"
#include "engine/src/core/CRequest.h"
#include "engine/src/services/CDatabaseExtension.h"
#include "engine/src/services/CDatabaseService.h"
#include "engine/src/services/CProgressService.h"
#include "engine/src/services/CRecordListExtension.h"
#include "engine/src/services/CRecordParser.h"
#include "engine/src/services/CReferenceTypeService.h"
#include "engine/src/services/CTransformService.h"

namespace ozcore {

void InstallStorageServices(CRequest& request) {
  using namespace HVServices;
  // The request takes ownership, and the plain pointer that comes back serves the constructors
  // below.
  auto* database =
      request.AddService(ServiceID::kDatabase, std::make_unique<CDatabaseService>(request));
  request.AddService(ServiceID::kProgress, std::make_unique<CProgressService>(request));
  auto* types =
      request.AddService(ExtensionID::kReferenceType, std::make_unique<CReferenceTypeService>());
  request.AddService(ExtensionID::kRecordParser, std::make_unique<CRecordParser>(*database));
  request.AddService(ExtensionID::kDatabaseExtension,
                     std::make_unique<CDatabaseExtension>(*database, *types));
  request.AddService(ExtensionID::kRecordList, std::make_unique<CRecordListExtension>(*database));
  request.AddService(ExtensionID::kTransform, std::make_unique<CTransformService>(*types));
  // The handler holds a bare pointer, so the database service must still exist whenever idle
  // handlers run.
  request.Idle().AddHandler([database] { database->Idle(); });
}

}  // namespace ozcore
