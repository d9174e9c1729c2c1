#pragma once

namespace pf {
class NibRegistry;
}
namespace Refloom {
struct OZApplicationParts;
}

namespace Refloom::References {

// Named colours, the library set-up window, the reference window and its class, and the
// engine's progress callbacks.
void RegisterApplicationParts(OZApplicationParts& parts);
void registerNibs(pf::NibRegistry& nibs);

}  // namespace Refloom::References
