#include "pf/ui/RenderHook.h"

#include <memory>
#include <utility>

#include "pf/Runtime.h"

namespace pf {

namespace {

struct RenderHookSlot {
  RenderHook* hook = nullptr;
};

}  // namespace

RenderHook* RenderHook::current() {
  Runtime* rt = Runtime::currentOrNull();
  if (!rt) return nullptr;
  auto* slot = rt->find<RenderHookSlot>();
  return slot ? slot->hook : nullptr;
}

RenderHook* RenderHook::install(RenderHook* hook) {
  auto& slot =
      Runtime::current().obtain<RenderHookSlot>([] { return std::make_shared<RenderHookSlot>(); });
  return std::exchange(slot.hook, hook);
}

void notifyChange(const Object& object, Change change) {
  if (RenderHook* h = RenderHook::current()) h->changed(object, change);
}

}  // namespace pf
