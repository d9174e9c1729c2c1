#pragma once

namespace Refloom {
struct OZApplicationParts;
}

namespace Refloom::Preferences {

// The splash window, the getting-started window, the progress window's attention rule
// and the preferences window.
void RegisterApplicationParts(OZApplicationParts& parts);

}  // namespace Refloom::Preferences
