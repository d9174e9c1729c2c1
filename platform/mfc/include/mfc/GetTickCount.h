#pragma once

#include <cstdint>

// Time since the system started, in sixtieths of a second (not milliseconds);
// wraps at 32 bits.
std::uint32_t GetTickCount();
