#pragma once

// The process number and UUIDs, as plain routines.

#include <cstdint>

// Sixteen bytes of a UUID, handed around by value.
struct CPUUID {
  uint8_t bytes[16];
};

// True when the number of the running process was written.
bool cpprocess_id(int32_t* pid);
// A new random UUID (version 4); false when the output is missing or no
// randomness could be had.
bool cpprocess_uuid(CPUUID* out);
// The canonical hyphenated form (36 lower-case characters and a terminator);
// false when the buffer is missing or too small.
bool cpprocess_uuid_to_string(CPUUID uuid, char* buffer, int size);
// Reads the canonical form (either case); false for anything else.
bool cpprocess_uuid_from_string(const char* text, CPUUID* out);
bool cpprocess_uuid_compare(CPUUID a, CPUUID b);
