#pragma once

#include <cstddef>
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

// For a catch-all on a hot path (a menu item's validation, a row drawn, a progress step, a
// timer or idle task that runs again and again): like LogCaught, but only the first failure at
// each place is written while the program runs, so that a failure repeated at every call leaves
// one line rather than a flood. Never throws.
void LogCaughtOnce(std::source_location where = std::source_location::current()) noexcept;

// For a catch-all inside a loop over the many items of one operation (records, fields, files):
// the first failure is logged (LogCaught), the later ones only counted, and their number logged
// when the tally ends, so that a failure repeated for every item leaves two lines.
//   Common::CaughtTally failures;
//   for (...) {
//     try { ... } catch (...) { failures.Log(); }
//   }
class CaughtTally {
 public:
  CaughtTally() = default;
  CaughtTally(const CaughtTally&) = delete;
  CaughtTally& operator=(const CaughtTally&) = delete;
  ~CaughtTally();

  // Call only inside a catch block.
  void Log(std::source_location where = std::source_location::current()) noexcept;
  std::size_t Count() const { return count_; }

 private:
  std::size_t count_ = 0;
  std::source_location first_;
};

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
