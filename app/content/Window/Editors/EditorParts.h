#pragma once

namespace Refloom {
struct OZApplicationParts;
}

namespace Refloom::ContentEditors {

// The editors of import filters and connection files: the targets of the Tools menu's New
// and Edit items, and what the content managers' New and Edit reach.
void RegisterApplicationParts(OZApplicationParts& parts);

}  // namespace Refloom::ContentEditors
