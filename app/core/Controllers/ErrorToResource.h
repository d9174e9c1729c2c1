#pragma once

#include <cstdint>

// The controller string id that names an engine result code's message; 0 (no
// message) for codes below 23001. Every id it yields has a text: the ids that
// have no key of their own show the engine's message for the code.
std::int64_t ErrorToResource(std::int16_t code);
