#pragma once

namespace Refloom {
struct OZApplicationParts;
}

namespace Refloom::Services {

// The update check and the Services handler.
void RegisterApplicationParts(OZApplicationParts& parts);

}  // namespace Refloom::Services
