#pragma once

namespace Refloom {
struct OZApplicationParts;
}

namespace Refloom::SyncWindow {

// The dialogs the application shows for ShowDialogMsg.
void RegisterApplicationParts(OZApplicationParts& parts);

}  // namespace Refloom::SyncWindow
