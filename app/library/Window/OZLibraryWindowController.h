#pragma once

#include <optional>

#include "pf/Notification.h"
#include "pf/ui/Window.h"
#include "pf/ui/WindowController.h"

// The controller of a library window and its delegate: closing the window first asks the
// library document whether it may close, and tells it once the close is certain.
class OZLibraryWindowController : public pf::WindowController, public pf::WindowDelegate {
 public:
  explicit OZLibraryWindowController(const pf::Ref<pf::Window>& window);
  ~OZLibraryWindowController() override;

  std::optional<bool> windowShouldClose(pf::Window& window) override;

  // The File menu's close items follow the window that is key or main.
  void windowDidBecomeKey(const pf::Notification& n) override;
  void windowDidResignKey(const pf::Notification& n) override;
  void windowDidBecomeMain(const pf::Notification& n) override;
  void windowDidResignMain(const pf::Notification& n) override;

 private:
  void adjustFileMenu(bool active);
};
