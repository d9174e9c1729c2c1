#pragma once

#include <memory>
#include <utility>

#include "pf/Runtime.h"

namespace pf::test {

// Installs a platform service on a runtime (the current one unless told) for the life of
// the object, then puts back the one installed there before. The one way tests swap the
// file system, keychain, preferences, launcher, workspace, user agent or render hook:
//   FailingOps ops;
//   pf::test::ScopedService<pf::FileOps> use(ops);
// Make it while the runtime lives and let it go first.
template <class S>
class ScopedService {
 public:
  // Not owned: `service` must outlive this object.
  explicit ScopedService(S& service, pf::Runtime& rt = pf::Runtime::current())
      : ScopedService(std::shared_ptr<S>(std::shared_ptr<void>(), &service), rt) {}
  explicit ScopedService(std::shared_ptr<S> service, pf::Runtime& rt = pf::Runtime::current())
      : rt_(rt), previous_(rt.setService<S>(std::move(service))) {}
  ~ScopedService() { rt_.setService<S>(std::move(previous_)); }
  ScopedService(const ScopedService&) = delete;
  ScopedService& operator=(const ScopedService&) = delete;

 private:
  pf::Runtime& rt_;
  std::shared_ptr<S> previous_;
};

}  // namespace pf::test
