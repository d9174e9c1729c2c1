#include "engine/src/attachments/AttachmentCalls.h"
#include "engine/src/core/CRequest.h"
#include "engine/src/services/StorageServices.h"

namespace ozcore {

// Every engine part enters its services and extensions here, one line each.
void InstallServices(CRequest& request) {
  InstallStorageServices(request);
  InstallAttachmentServices(request);
}

}  // namespace ozcore
