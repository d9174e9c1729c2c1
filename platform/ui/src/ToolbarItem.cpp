/*
 * Holds what a toolbar shows for one item and sends the item's action when it is clicked. Setters
 * pass visible changes to the render hook. validate() derives the enabled state from the action's
 * target, and performClick() relies on it.
 */
#include "pf/ui/ToolbarItem.h"

#include "pf/ui/Application.h"
#include "pf/ui/Image.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/RenderHook.h"
#include "pf/ui/Toolbar.h"
#include "pf/ui/View.h"
#include "platform/ui/src/Validation.h"

namespace pf {

ToolbarItem::ToolbarItem(std::string itemIdentifier) : identifier_(std::move(itemIdentifier)) {}

ToolbarItem::~ToolbarItem() = default;

void ToolbarItem::setLabel(const String& label) {
  if (label == label_) return;
  label_ = label;
  notifyChange(*this, Change::Title);
}

void ToolbarItem::setEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  notifyChange(*this, Change::Enabled);
}

void ToolbarItem::setView(const Ref<View>& view) {
  view_ = view;
  notifyChange(*this, Change::Subviews);
}

void ToolbarItem::setMenuFormRepresentation(const Ref<MenuItem>& item) {
  menuForm_ = item;
}

void ToolbarItem::setImage(const Ref<Image>& image) {
  image_ = image;
  notifyChange(*this, Change::Image);
}

// An item with its own view keeps its enabled state. Otherwise it is enabled only if it has an
// action, a target is found for it and that target's validator agrees.
void ToolbarItem::validate() {
  if (view_) return;
  Ref<ToolbarItem> keep(this);
  bool enabled = false;
  if (action_) {
    if (Object* t = Application::shared().targetForAction(action_, target(), this))
      enabled = ui_detail::askToolbarItemValidators(*t, *this);
  }
  setEnabled(enabled);
}

void ToolbarItem::performClick() {
  // Validation and the action run outside code that may release the item.
  Ref<ToolbarItem> keep(this);
  if (autovalidates_) validate();
  if (!enabled_ || !action_) return;
  Application::shared().sendAction(action_, target(), this);
}

}  // namespace pf
