/*
 * Holds plain pointers to the singletons, which enter and leave through their base-class
 * constructor and destructor; Exit deletes those still listed.
 */
#include "app/core/CAppLifespanSingletonRegistry.h"

#include "app/core/CAppLifespanSingleton.h"

CAppLifespanSingletonRegistry& CAppLifespanSingletonRegistry::GetInstance() {
  static auto* registry = new CAppLifespanSingletonRegistry;
  return *registry;
}

void CAppLifespanSingletonRegistry::Register(CAppLifespanSingleton* singleton) {
  m_singletons.remove(singleton);
  m_singletons.push_back(singleton);
}

void CAppLifespanSingletonRegistry::Unregister(CAppLifespanSingleton* singleton) {
  m_singletons.remove(singleton);
}

void CAppLifespanSingletonRegistry::Exit() {
  while (!m_singletons.empty()) {
    CAppLifespanSingleton* last = m_singletons.back();
    // Popped before the delete: the destructor calls Unregister, and a pop afterwards would take
    // off another singleton or hit an empty list.
    m_singletons.pop_back();
    delete last;  // its own removal then finds nothing
  }
}
