#include "pf/Keychain.h"

#include "pf/Runtime.h"

namespace pf {

Keychain::~Keychain() = default;

std::shared_ptr<Keychain> Keychain::current() {
  return Runtime::current().keychain();
}

}  // namespace pf
