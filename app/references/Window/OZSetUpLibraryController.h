#pragma once

#include "pf/ui/NibRegistry.h"
#include "pf/ui/WindowController.h"

// The library set-up window: its window comes from the nib "OZSetUpLibraryWindow",
// loaded with the controller as owner.
class OZSetUpLibraryController : public pf::WindowController {
 public:
  static constexpr const char* kNibName = "OZSetUpLibraryWindow";

  OZSetUpLibraryController() = default;

  // The nib's builder.
  static bool buildWindow(pf::NibContext& nib);
};
