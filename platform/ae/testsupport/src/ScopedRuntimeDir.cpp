/*
 * Sets the variable once the folder exists, as dir_ is declared, and so constructed, before env_.
 */
#include "pf/ae/test/ScopedRuntimeDir.h"

namespace pf::ae::test {

ScopedRuntimeDir::ScopedRuntimeDir() {
  env_.set("XDG_RUNTIME_DIR", dir_.path().string());
}

}  // namespace pf::ae::test
