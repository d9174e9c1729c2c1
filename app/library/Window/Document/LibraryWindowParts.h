#pragma once

namespace pf {
class NibRegistry;
}
namespace Refloom {
struct OZApplicationParts;
}

namespace Refloom::LibraryWindow {

// Installs the document controller (before anything asks for the shared one) and enters
// what start-up uses of library documents.
void RegisterApplicationParts(OZApplicationParts& parts);
// The library windows' nibs: the new-library panel's check box.
void registerNibs(pf::NibRegistry& nibs);

}  // namespace Refloom::LibraryWindow
