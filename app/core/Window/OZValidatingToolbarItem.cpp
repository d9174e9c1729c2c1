/*
 * Decides whether a toolbar item is enabled, with separate rules for items that have a custom
 * view. Items without one are left to the base class.
 */
#include "app/core/Window/OZValidatingToolbarItem.h"

#include "pf/MethodTable.h"
#include "pf/ui/SegmentedControl.h"
#include "pf/ui/View.h"

void OZValidatingToolbarItem::validate() {
  if (!view()) {
    pf::ToolbarItem::validate();
    return;
  }
  pf::Object* t = target();
  if (itemIdentifier() == "View") {
    // Without a target the item and its segments keep the state they had.
    if (!t) return;
    setEnabled(true);
    if (auto* segments = dynamic_cast<pf::SegmentedControl*>(view())) {
      segments->setSelectedSegment(0);
      for (long s = 0; s < 3; ++s)
        segments->setEnabled(false, s);
    }
    return;
  }
  if (itemIdentifier() == "Layout") {
    setEnabled(true);
    return;
  }
  static const pf::Selector validateSel("validateToolbarItem:");
  // Holds a reference while the target's method runs, so the item outlives the call even if that
  // method drops it.
  pf::Ref<pf::ToolbarItem> keep(this);
  // The target is asked only if it implements the selector; no target, or one without the method,
  // disables the item.
  setEnabled(t && t->respondsTo(validateSel) &&
             pf::invoke<bool, pf::ToolbarItem&>(*t, validateSel, *this));
}
