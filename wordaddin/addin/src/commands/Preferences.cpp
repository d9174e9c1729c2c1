#include "formats/link/WTServer.h"
#include "formats/wt/AddinPrefs.h"
#include "wordaddin/addin/src/commands/CommandScopes.h"
#include "wordaddin/addin/src/commands/Commands.h"
#include "wordaddin/addin/src/commands/Dialogs.h"
#include "wordaddin/addin/src/commands/Ribbon.h"
#include "wordaddin/document/src/AddinContext.h"

namespace WT {

void DoPreferences() {
  WTSuspendBackgroundTasks suspend;
  const int before = GetActiveServerID();
  // The dialog shows the stored values; what the user chose comes back as the command's
  // text: "online" or "desktop" for the active source.
  if (CocoaDialogs::AskOKCancel("Preferences", "Penwise preferences", 1002) != 1001) return;
  const CString chosen = CommandArgument();
  int source = before;
  if (chosen == CString(L"online")) source = 1;
  if (chosen == CString(L"desktop")) source = 0;
  BindCommandKeys();
  std::unique_ptr<IServerSinkImp> sink = IServerSinkImp::GetActiveInstance();
  SetActiveServer(source);
  if (!sink) sink = IServerSinkImp::GetActiveInstance();
  if (source != before) BindCommandKeys();
  if (sink && source != before) sink->OnApplicationChanged();
  UpdateRibbon();
}

}  // namespace WT
