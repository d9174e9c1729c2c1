#pragma once

namespace Refloom {
struct OZApplicationParts;
}

namespace Refloom::Styles {

// The style manager's favourites.
void RegisterApplicationParts(OZApplicationParts& parts);

}  // namespace Refloom::Styles
