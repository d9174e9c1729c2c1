#pragma once

#include <array>
#include <cstdint>

namespace Refloom {

// A key binding of an add-in command; all four zero is none.
struct HotKey {
  std::uint16_t key = 0;        // character code
  std::uint16_t modifiers = 0;  // 256, 512, 2048, 4096 combined
  std::uint32_t keyCode = 0;    // virtual key code * 256
  std::uint32_t extra = 0;

  friend bool operator==(const HotKey&, const HotKey&) = default;
};

}  // namespace Refloom

namespace WT {

// The bindings the application is told about: "xRefloomWord", "RefloomInsertCit",
// "RefloomFormatBib", "RefloomExportEmbeddedLibrary", "RefloomPreferences".
struct HotKeys {
  std::array<Refloom::HotKey, 5> keys{};

  friend bool operator==(const HotKeys&, const HotKeys&) = default;
};

}  // namespace WT
