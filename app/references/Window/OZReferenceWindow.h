#pragma once

#include "pf/ui/Window.h"

// The window of one reference being edited.
class OZReferenceWindow : public pf::Window {
 public:
  using pf::Window::Window;
};
