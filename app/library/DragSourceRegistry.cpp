#include "app/library/DragSourceRegistry.h"

#include <random>

namespace {

struct RegisteredDrag {
  DragSourceRegistry::Token token{0, 0};
  std::int64_t controller = 0;
  std::int64_t view = 0;
};

RegisteredDrag& CurrentRegisteredDrag() {
  static RegisteredDrag drag;
  return drag;
}

std::uint64_t DragTokenWord() {
  static std::random_device device;
  return (static_cast<std::uint64_t>(device()) << 32) ^ device();
}

}  // namespace

DragSourceRegistry::Token DragSourceRegistry::Register(std::int64_t controller, std::int64_t view) {
  RegisteredDrag& drag = CurrentRegisteredDrag();
  drag = {};
  if (controller == 0 || view == 0) return drag.token;
  // Both words nonzero: a zero word reads as no drag source.
  do {
    drag.token = {DragTokenWord(), DragTokenWord()};
  } while (drag.token.first == 0 || drag.token.second == 0);
  drag.controller = controller;
  drag.view = view;
  return drag.token;
}

bool DragSourceRegistry::Resolve(const Token& token, std::int64_t& controller, std::int64_t& view) {
  const RegisteredDrag& drag = CurrentRegisteredDrag();
  if (drag.controller == 0 || token != drag.token) return false;
  controller = drag.controller;
  view = drag.view;
  return true;
}

void DragSourceRegistry::Forget(std::int64_t object) {
  RegisteredDrag& drag = CurrentRegisteredDrag();
  if (object != 0 && (drag.controller == object || drag.view == object)) drag = {};
}
