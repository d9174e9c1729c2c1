#pragma once

namespace Refloom {
struct UIServicesParts;
}

namespace Refloom::LibraryWindow {

// Enters what the engine's UI services need of the library and style subsystems: file
// checksums and the favourite output styles.
void RegisterUIServicesParts(UIServicesParts& parts);

}  // namespace Refloom::LibraryWindow
