#pragma once

namespace Refloom {
struct OZApplicationParts;
}

namespace Refloom::Services {

// The update check.
void RegisterApplicationParts(OZApplicationParts& parts);

}  // namespace Refloom::Services
