#include "engine/src/services/attachments/AttachmentCalls.h"
#include "engine/src/services/core/CRequest.h"
#include "engine/src/services/format/FormatServices.h"
#include "engine/src/services/import/ImportServices.h"
#include "engine/src/services/library/StorageServices.h"
#include "engine/src/services/word/CWordLinkServer.h"

namespace ozcore {

// Every engine part enters its services and extensions here, one line each.
void InstallServices(CRequest& request) {
  InstallStorageServices(request);
  InstallAttachmentServices(request);
  InstallFormatServices(request);
  InstallImportServices(request);
  InstallWordLinkServices(request);
}

}  // namespace ozcore
