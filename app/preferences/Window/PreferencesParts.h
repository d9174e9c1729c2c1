#pragma once

namespace pf {
class NibRegistry;
}
namespace Refloom {
struct OZApplicationParts;
}

namespace Refloom::Preferences {

// The splash window, the getting-started window, the progress window's attention rule
// and the preferences window.
void RegisterApplicationParts(OZApplicationParts& parts);
// The nibs of the splash window, the preferences window and the reference type editor.
void registerNibs(pf::NibRegistry& nibs);

}  // namespace Refloom::Preferences
