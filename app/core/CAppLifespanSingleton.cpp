/*
 * Ties an instance's place in the registry to its lifetime: construction enters it, destruction
 * takes it out.
 */
#include "app/core/CAppLifespanSingleton.h"

#include "app/core/CAppLifespanSingletonRegistry.h"

CAppLifespanSingleton::CAppLifespanSingleton() {
  CAppLifespanSingletonRegistry::GetInstance().Register(this);
}

CAppLifespanSingleton::~CAppLifespanSingleton() {
  CAppLifespanSingletonRegistry::GetInstance().Unregister(this);
}
