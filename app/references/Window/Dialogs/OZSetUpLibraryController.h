#pragma once

#include "pf/Weak.h"
#include "pf/ui/Button.h"
#include "pf/ui/NibRegistry.h"
#include "pf/ui/TextField.h"
#include "pf/ui/WindowController.h"

// The library set-up window, shown at start when no library is to open by itself: it says
// what a library is and offers to make a new library or to open one. Its buttons send the
// document commands without a target, so the document controller makes or opens the
// library, and the window closes once a library has opened. The window comes from the nib
// "OZSetUpLibraryWindow", loaded with the controller as owner.
class OZSetUpLibraryController : public pf::WindowController {
 public:
  static constexpr const char* kNibName = "OZSetUpLibraryWindow";

  OZSetUpLibraryController();

  // Shows the window, key and in front.
  void windowDidLoad() override;

  // Outlets.
  pf::Weak<pf::TextField> headingField, messageField;
  pf::Weak<pf::Button> newLibraryButton, openLibraryButton, closeButton;

  // The nib's builder.
  static bool buildWindow(pf::NibContext& nib);
};
