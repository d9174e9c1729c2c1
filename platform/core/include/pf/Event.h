#pragma once

#include <cstdint>
#include <string>

namespace pf {

// Event types, with the platform's numbers.
enum class EventType : int {
  LeftMouseDown = 1,
  LeftMouseUp = 2,
  RightMouseDown = 3,
  RightMouseUp = 4,
  MouseMoved = 5,
  LeftMouseDragged = 6,
  RightMouseDragged = 7,
  MouseEntered = 8,
  MouseExited = 9,
  KeyDown = 10,
  KeyUp = 11,
  FlagsChanged = 12,
  ApplicationDefined = 15,
  Periodic = 16,
  ScrollWheel = 22,
};

// Modifier flags, with the platform's values.
enum ModifierFlag : std::uint64_t {
  ShiftKeyMask = 0x20000,
  ControlKeyMask = 0x40000,
  OptionKeyMask = 0x80000,
  CommandKeyMask = 0x100000,
  // A function key (F1…F15, Help, Home, End, the page and arrow keys) was pressed.
  FunctionKeyMask = 0x800000,
  DeviceIndependentModifierMask = 0x1E0000,
};

// Event-type masks: one bit per type number.
constexpr std::uint64_t eventMaskOf(EventType t) {
  return std::uint64_t{1} << static_cast<int>(t);
}
constexpr std::uint64_t AnyEventMask = ~std::uint64_t{0};

// One input event: what a renderer or a test's scripted input hands to the program.
struct Event {
  EventType type = EventType::ApplicationDefined;
  std::uint64_t modifierFlags = 0;
  std::uint16_t keyCode = 0;
  std::u16string characters;
  std::u16string charactersIgnoringModifiers;
  double timestamp = 0;  // monotonic seconds on the runtime's clock
  long windowNumber = 0;
  double x = 0, y = 0;  // location in the window
  int clickCount = 0;
  long subtype = 0;
  long data1 = 0, data2 = 0;
  // Scroll-wheel steps (lines); a positive deltaY turns the wheel away from the person,
  // toward the top of the document.
  double deltaX = 0, deltaY = 0;

  std::uint64_t mask() const { return eventMaskOf(type); }
  // Mouse and key events: what resets the idle time.
  bool isUserInput() const {
    return type != EventType::ApplicationDefined && type != EventType::Periodic;
  }
  static Event keyDown(std::uint16_t keyCode, std::u16string chars = {},
                       std::uint64_t modifiers = 0) {
    Event e;
    e.type = EventType::KeyDown;
    e.keyCode = keyCode;
    e.characters = chars;
    e.charactersIgnoringModifiers = std::move(chars);
    e.modifierFlags = modifiers;
    return e;
  }
};

}  // namespace pf
