#pragma once

#include <list>

class CAppLifespanSingleton;

// The application-lifetime singletons, in order of registration (no duplicates). Exit
// deletes them, the last registered first. Main thread only.
class CAppLifespanSingletonRegistry {
 public:
  // The one registry. It is never destroyed, so a singleton deleted during the process's
  // last moments can still leave it.
  static CAppLifespanSingletonRegistry& GetInstance();

  // Moves the singleton to the end (adding it when absent).
  void Register(CAppLifespanSingleton* singleton);
  void Unregister(CAppLifespanSingleton* singleton);
  // Deletes every registered singleton, the last registered first. A singleton whose
  // destructor makes or deletes another is handled: the list is read again each time.
  void Exit();

  const std::list<CAppLifespanSingleton*>& Singletons() const { return m_singletons; }

 private:
  std::list<CAppLifespanSingleton*> m_singletons;
};
