#pragma once

namespace Refloom {
struct OZApplicationParts;
}

namespace Refloom::SyncWindow {

// The dialogs of the application's message 1633.
void RegisterApplicationParts(OZApplicationParts& parts);

}  // namespace Refloom::SyncWindow
