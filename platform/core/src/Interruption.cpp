#include "pf/Interruption.h"

#include <atomic>

namespace pf {

namespace {
std::atomic<bool> gInterruptionRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");
}  // namespace

void Interruption::request() noexcept {
  gInterruptionRequested.store(true, std::memory_order_relaxed);
}

void Interruption::clear() noexcept {
  gInterruptionRequested.store(false, std::memory_order_relaxed);
}

bool Interruption::requested() noexcept {
  return gInterruptionRequested.load(std::memory_order_relaxed);
}

}  // namespace pf
