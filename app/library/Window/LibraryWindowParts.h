#pragma once

namespace Refloom {
struct OZApplicationParts;
}

namespace Refloom::LibraryWindow {

// Installs the document controller (before anything asks for the shared one) and enters
// what start-up uses of library documents.
void RegisterApplicationParts(OZApplicationParts& parts);

}  // namespace Refloom::LibraryWindow
