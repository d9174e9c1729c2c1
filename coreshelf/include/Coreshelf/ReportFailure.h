#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Queues a failure (a code and a UTF-8 message) for an alert shown after the current event,
// newest first. Exported under this plain name. Callable from any thread: off the main
// thread the report is handed to the main thread.
extern "C" void reportFailure(std::int32_t code, const char* message);

// The same, for C++ callers holding other string types.
void reportFailure(std::int32_t code, std::string_view message);
void reportFailure(std::int32_t code, const std::wstring& message);
