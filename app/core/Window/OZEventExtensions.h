#pragma once

#include <cstdint>

#include "pf/Event.h"
#include "pf/ui/Geometry.h"
#include "pf/ui/View.h"

// Small questions asked of key and mouse events.
class OZEventExtensions {
 public:
  // The event's modifier flags masked to Shift, Control, Option and Command.
  static std::uint64_t standardModifierFlags(const pf::Event& e) {
    return e.modifierFlags & pf::DeviceIndependentModifierMask;
  }
  // The application's current event's, or none.
  static std::uint64_t currentStandardModifierFlags();
  static std::uint64_t deviceIndependentModifierFlags(const pf::Event& e) {
    return e.modifierFlags & 0xFFFF0000u;
  }
  // The first unit of the characters without modifiers; 0 for none.
  static char16_t firstCharacter(const pf::Event& e) {
    return e.charactersIgnoringModifiers.empty() ? 0 : e.charactersIgnoringModifiers[0];
  }
  static pf::Point locationInView(const pf::Event& e, const pf::View& view) {
    return view.convertPointFrom(pf::Point{e.x, e.y}, nullptr);
  }
  // The kind of pointing device last used, as the PDF viewer's tools keep it for the
  // process (main thread only); 0 until set.
  static std::uint64_t currentPointingDeviceType() { return pointingDeviceType(); }
  static void setCurrentPointingDeviceType(std::uint64_t type) { pointingDeviceType() = type; }

 private:
  static std::uint64_t& pointingDeviceType();
};
