#pragma once

#include <optional>

#include "pf/ui/Window.h"
#include "pf/ui/WindowController.h"

// The controller of a library window and its delegate: closing the window first asks the
// library document whether it may close, and tells it once the close is certain.
class OZLibraryWindowController : public pf::WindowController, public pf::WindowDelegate {
 public:
  explicit OZLibraryWindowController(const pf::Ref<pf::Window>& window);
  ~OZLibraryWindowController() override;

  std::optional<bool> windowShouldClose(pf::Window& window) override;
};
