#pragma once

namespace Refloom {
struct OZApplicationParts;
}

namespace Refloom::Content {

// Content folders and the favourites of filters and connections.
void RegisterApplicationParts(OZApplicationParts& parts);

}  // namespace Refloom::Content
