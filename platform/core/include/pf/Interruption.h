#pragma once

namespace pf {

// A quit or cancel asked for while work runs that does not return to the run
// loop until it ends (a long database statement): such work checks the request
// and stops. One flag for the process; request() is safe in a signal handler.
class Interruption {
 public:
  static void request() noexcept;
  static void clear() noexcept;
  static bool requested() noexcept;
};

}  // namespace pf
