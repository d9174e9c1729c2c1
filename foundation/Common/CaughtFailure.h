#pragma once

#include <cstddef>
#include <string>
#include <utility>

namespace Common {

// Where a failure was caught, as the compiler names the call's place. Its own type, not
// std::source_location, which the clang of the fuzz build cannot make with this standard
// library.
struct CatchPlace {
  const char* file = "";
  unsigned line = 0;
  const char* function = "";

  static constexpr CatchPlace Here(const char* file = __builtin_FILE(),
                                   unsigned line = __builtin_LINE(),
                                   const char* function = __builtin_FUNCTION()) noexcept {
    return {file, line, function};
  }
};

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
void LogCaught(CatchPlace where = CatchPlace::Here()) noexcept;

// For a catch-all on a hot path (a menu item's validation, a row drawn, a progress step, a
// timer or idle task that runs again and again): like LogCaught, but only the first failure at
// each place is written while the program runs, so that a failure repeated at every call leaves
// one line rather than a flood. Never throws.
void LogCaughtOnce(CatchPlace where = CatchPlace::Here()) noexcept;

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
  void Log(CatchPlace where = CatchPlace::Here()) noexcept;
  std::size_t Count() const { return count_; }

 private:
  std::size_t count_ = 0;
  CatchPlace first_;
};

// Runs `work`; a failure that escapes it is logged (LogCaught) and answered with false.
template <class Work>
bool RunGuarded(Work&& work, CatchPlace where = CatchPlace::Here()) noexcept {
  try {
    std::forward<Work>(work)();
    return true;
  } catch (...) {
    LogCaught(where);
    return false;
  }
}

}  // namespace Common
