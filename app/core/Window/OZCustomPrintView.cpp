/*
 * Forwards print: from the field editor to its window, and does nothing without a window that
 * answers it.
 */
#include "app/core/Window/OZCustomPrintView.h"

#include "pf/MethodTable.h"
#include "pf/ui/Window.h"

namespace {
const pf::Selector kPrintAction("print:");
}

void OZCustomPrintView::print(pf::Object* sender) {
  pf::Window* w = window();
  if (!w || !w->respondsTo(kPrintAction)) return;
  // Keeps the window alive until the action returns, even if its handler closes the window.
  pf::Ref<pf::Window> keep(w);
  (void)w->performAction(kPrintAction,
                         sender ? pf::Value(pf::Ref<pf::Object>(sender)) : pf::Value());
}

const pf::MethodTable& OZCustomPrintView::methods() const {
  static const auto t = pf::MethodTable::of<OZCustomPrintView>(pf::TextView::classMethods())
                            .action("print:", &OZCustomPrintView::print);
  return t;
}
