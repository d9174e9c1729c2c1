/*
 * Wires the storage's services into one request. AddService takes each object over and hands back
 * a pointer to it. The database and reference-type pointers are passed on to services built after
 * them, so these two have to be entered before their users.
 */
#include "engine/src/services/library/StorageServices.h"

#include <memory>

#include "HVServices/ServiceIds.h"
#include "engine/src/services/core/CIdleExtension.h"
#include "engine/src/services/core/CProgressService.h"
#include "engine/src/services/core/CRequest.h"
#include "engine/src/services/library/CDatabaseExtension.h"
#include "engine/src/services/library/CDatabaseScrap.h"
#include "engine/src/services/library/CDatabaseService.h"
#include "engine/src/services/library/CNotifyChangedRecord.h"
#include "engine/src/services/library/CRecordListExtension.h"
#include "engine/src/services/library/CRecordParser.h"
#include "engine/src/services/library/CReferenceTypeService.h"
#include "engine/src/services/library/CTransformService.h"
#include "engine/src/services/library/CWordListService.h"
#include "engine/src/services/terms/CAutoCompleteParser.h"

namespace ozcore {

void InstallStorageServices(CRequest& request) {
  using namespace HVServices;
  auto* database =
      request.AddService(ServiceID::kDatabase, std::make_unique<CDatabaseService>(request));
  request.AddService(ServiceID::kProgress, std::make_unique<CProgressService>(request));
  auto* types =
      request.AddService(ExtensionID::kReferenceType, std::make_unique<CReferenceTypeService>());
  request.AddService(ExtensionID::kRecordParser, std::make_unique<CRecordParser>(*database));
  request.AddService(ExtensionID::kDatabaseExtension,
                     std::make_unique<CDatabaseExtension>(*database, *types));
  request.AddService(ExtensionID::kRecordList, std::make_unique<CRecordListExtension>(*database));
  request.AddService(ExtensionID::kDatabaseScrap,
                     std::make_unique<CDatabaseScrap>(*database, *types));
  request.AddService(ExtensionID::kTransform, std::make_unique<CTransformService>(*types));
  request.AddService(ExtensionID::kWordLists, std::make_unique<CWordListService>());
  request.AddService(ExtensionID::kNotifyChangedRecord, std::make_unique<CNotifyChangedRecord>());
  // A maker rather than a service: each run of the lambda builds a new parser and returns it with
  // one reference added for the receiver.
  request.AddMaker(ExtensionID::kAutoComplete, [] {
    auto* parser = new CAutoCompleteParser();
    parser->AddRef();
    return static_cast<Ovalith::IBase*>(parser);
  });
  // The handler keeps the bare database pointer, so it must not run after the request has let go
  // of that service.
  request.Idle().AddHandler([database] { database->Idle(); });
}

}  // namespace ozcore
