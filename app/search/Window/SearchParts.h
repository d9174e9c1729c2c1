#pragma once

namespace pf {
class NibRegistry;
}
namespace Refloom {
struct OZApplicationParts;
}

namespace Refloom::Search {

// The shared connection-status controller, and the panels of saved searches.
void RegisterApplicationParts(OZApplicationParts& parts);
void registerNibs(pf::NibRegistry& nibs);

}  // namespace Refloom::Search
