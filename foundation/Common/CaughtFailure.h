#pragma once

#include <source_location>
#include <string>
#include <utility>

namespace Common {

// What the exception being handled says: what() of a standard exception, the message of
// an MFC exception, the value of a thrown code (the engine's and the transfer bag's
// numbers), or its kind. Call only inside a catch block; outside one it says so.
std::string DescribeCaught();

// For a catch-all that must not let a failure escape (a callback the platform calls, a
// destructor, an idle task): writes one line to the program's log with the place and
// what was caught, so that the failure leaves a trace. Never throws.
//   } catch (...) {
//     Common::LogCaught();
//   }
void LogCaught(std::source_location where = std::source_location::current()) noexcept;

// Runs `work`; a failure that escapes it is logged (LogCaught) and answered with false.
template <class Work>
bool RunGuarded(Work&& work,
                std::source_location where = std::source_location::current()) noexcept {
  try {
    std::forward<Work>(work)();
    return true;
  } catch (...) {
    LogCaught(where);
    return false;
  }
}

}  // namespace Common
