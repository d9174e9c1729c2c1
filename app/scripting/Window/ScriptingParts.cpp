/*
 * Fills in the application's hooks for the script and Services handlers and for the paper scan
 * target; the hooks run later, when the application calls them, and removal goes in the reverse
 * order of registration.
 */
#include "app/scripting/Window/ScriptingParts.h"

#include "app/core/Application/OZApplicationParts.h"
#include "app/scripting/Window/PaperScan.h"
#include "app/scripting/Window/ScriptRequests.h"
#include "app/scripting/Window/ServiceRequests.h"

namespace Refloom::Scripting {

void RegisterApplicationParts(OZApplicationParts& parts) {
  parts.registerServiceAEs = [] {
    RegisterOSXServiceAEs();
    RegisterScriptCommands();
  };
  parts.paperScanTarget = []() -> pf::Object* { return &OZScanDocumentActionHandler::shared(); };
  parts.unregisterServiceAEs = [] {
    UnRegisterScriptCommands();
    UnRegisterOSXServiceAEs();
  };
}

}  // namespace Refloom::Scripting
