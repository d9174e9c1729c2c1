#pragma once

// Base of the singletons that hold windows, timers or engine objects and must go while
// the application is still intact, at the end of its termination, rather than with the
// process's static destructors. Each instance registers itself when made.
class CAppLifespanSingleton {
 public:
  CAppLifespanSingleton();
  // Leaves the registry.
  virtual ~CAppLifespanSingleton();

  CAppLifespanSingleton(const CAppLifespanSingleton&) = delete;
  CAppLifespanSingleton& operator=(const CAppLifespanSingleton&) = delete;
};
