#pragma once

namespace Refloom {
struct OZApplicationParts;
}

namespace Refloom::Sync {

// The application controller.
void RegisterApplicationParts(OZApplicationParts& parts);

}  // namespace Refloom::Sync
