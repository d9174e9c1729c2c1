#pragma once

#include <memory>
#include <string>

#include "pf/Module.h"

namespace pf {
class Runtime;
}

namespace pf::qt {

// The display as a module a program loads (dlopen) only when it shows windows: the
// toolkit then costs nothing to the jobs that run without them. The module's one entry,
// found by this name, opens the display as Display::open does and answers an owning
// pointer to a std::shared_ptr<void> that keeps it open (null, with the reason in `why`,
// when none can be opened); `platform` receives the toolkit's name for the display.
using OpenDisplayEntry = void* (*)(Runtime* runtime, std::string* why, std::string* platform);
inline constexpr const char* kOpenDisplayEntry = "pf_qt_OpenDisplay";

// Loads the module (found as pf::moduleEntry finds one: by fileName beside the platform's
// library, at path, then where the dynamic linker looks) and opens the display: what keeps it
// open, or null with the reason in `why`.
inline std::shared_ptr<void> openDisplayModule(Runtime& runtime, const char* path,
                                               const char* fileName, std::string* why,
                                               std::string* platform) {
  auto entry =
      reinterpret_cast<OpenDisplayEntry>(pf::moduleEntry(path, fileName, kOpenDisplayEntry, why));
  if (!entry) {
    if (why) *why = "the display cannot be loaded: " + *why;
    return nullptr;
  }
  std::unique_ptr<std::shared_ptr<void>> display(
      static_cast<std::shared_ptr<void>*>(entry(&runtime, why, platform)));
  if (!display || !*display) return nullptr;
  return *display;
}

}  // namespace pf::qt
