#pragma once

namespace Refloom {
struct OZApplicationParts;
}

namespace Refloom::Scripting {

// The handlers of the Services requests and the script commands, installed when launching
// has finished and removed at termination; the paper scan's menu target.
void RegisterApplicationParts(OZApplicationParts& parts);

}  // namespace Refloom::Scripting
