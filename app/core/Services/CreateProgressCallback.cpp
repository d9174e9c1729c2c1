/*
 * Keeps the registered factory in one atomic pointer, loaded once per creation so that the null
 * test and the call see the same factory.
 */
#include "app/core/Services/CreateProgressCallback.h"

#include <atomic>

namespace Refloom {

namespace {
std::atomic<ProgressCallbackFactory> g_factory{nullptr};
}

HVServices::IProgress* CreateProgressCallback() {
  ProgressCallbackFactory factory = g_factory.load();
  return factory ? factory() : nullptr;
}

ProgressCallbackFactory SetProgressCallbackFactory(ProgressCallbackFactory factory) {
  return g_factory.exchange(factory);
}

}  // namespace Refloom
