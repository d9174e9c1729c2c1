/*
 * Holds the single factory slot shared by the whole program, created on first use.
 */
#include "app/sync/Window/AccountPageLoader.h"

AccountPageLoader::Factory& AccountPageLoader::Installed() {
  static Factory factory;
  return factory;
}
