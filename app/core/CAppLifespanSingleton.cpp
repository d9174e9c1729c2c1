#include "CAppLifespanSingleton.h"

#include "CAppLifespanSingletonRegistry.h"

CAppLifespanSingleton::CAppLifespanSingleton() {
  CAppLifespanSingletonRegistry::GetInstance().Register(this);
}

CAppLifespanSingleton::~CAppLifespanSingleton() {
  CAppLifespanSingletonRegistry::GetInstance().Unregister(this);
}
