#include "attachments/AttachmentCalls.h"
#include "core/CRequest.h"
#include "services/ImportServices.h"
#include "services/StorageServices.h"

namespace ozcore {

// Every engine part enters its services and extensions here, one line each.
void InstallServices(CRequest& request) {
  InstallStorageServices(request);
  InstallAttachmentServices(request);
  InstallImportServices(request);
}

}  // namespace ozcore
