#pragma once

#include <cstdint>
#include <string>

#include "pf/Event.h"

namespace pf {

// Whether a key-down matches a key equivalent with its modifier mask. An upper-case letter
// in the equivalent stands for that letter with Shift; modifiers compare under the
// device-independent mask (0x1E0000). Return and Enter are one key.
bool keyEquivalentMatches(const std::u16string& keyEquivalent, std::uint64_t modifierMask,
                          const Event& e);

}  // namespace pf
