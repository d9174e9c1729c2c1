/*
 * Tests whether a key event matches a one-character key equivalent. The device-independent
 * modifiers must agree exactly before the characters are compared, so an extra modifier held down
 * prevents a match.
 */
#include "pf/ui/KeyEquivalent.h"

namespace pf {

namespace {

char16_t fold(char16_t c) {
  return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

}  // namespace

bool keyEquivalentMatches(const std::u16string& keyEquivalent, std::uint64_t modifierMask,
                          const Event& e) {
  if (keyEquivalent.size() != 1) return false;
  char16_t k = keyEquivalent[0];
  std::uint64_t wanted = modifierMask & DeviceIndependentModifierMask;
  // A capital letter implies Shift: "S" with a Command mask needs Command and Shift together.
  if (k >= u'A' && k <= u'Z') wanted |= ShiftKeyMask;
  std::uint64_t have = e.modifierFlags & DeviceIndependentModifierMask;
  if (wanted != have) return false;
  std::u16string chars =
      e.charactersIgnoringModifiers.empty() ? e.characters : e.charactersIgnoringModifiers;
  if (chars.size() != 1) {
    // Keys without characters: Return and Enter by their codes.
    return k == u'\r' && (e.keyCode == 36 || e.keyCode == 76);
  }
  char16_t c = chars[0];
  if (k == u'\r' && (c == u'\r' || c == 3)) return true;  // Enter types U+0003
  // Case can be ignored for A to Z because Shift has already been compared above.
  return fold(c) == fold(k);
}

}  // namespace pf
