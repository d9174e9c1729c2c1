#pragma once

#include <cstdint>
#include <string>

namespace HVServices {

// Turns an engine result into an exception: 0 returns at once; any other code
// queues its localized "Service Error: ..." message for an alert shown after
// the current event, then throws the code as a short.
void FailOnError(std::int16_t code);

// The localized message of an engine result code (the key itself when the
// string table has no entry).
std::wstring FailureMessage(std::int16_t code);

}  // namespace HVServices
