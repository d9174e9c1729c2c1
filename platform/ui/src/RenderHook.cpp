#include "pf/ui/RenderHook.h"

#include "pf/Runtime.h"

namespace pf {

RenderHook* RenderHook::current() {
  // No runtime is made for this: without one, nothing can have installed a hook.
  Runtime* rt = Runtime::currentOrNull();
  return rt ? rt->service<RenderHook>().get() : nullptr;
}

void notifyChange(const Object& object, Change change) {
  if (RenderHook* h = RenderHook::current()) h->changed(object, change);
}

void popUpContextMenu(Menu& menu, const Event& e, View& view) {
  if (RenderHook* h = RenderHook::current()) h->popUpContextMenu(menu, e, view);
}

}  // namespace pf
