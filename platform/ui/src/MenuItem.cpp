/*
 * Keeps the state of one menu entry and turns a click on it into an action sent through the
 * application. The title, state, enabled and hidden setters return early on an equal value, so
 * notifyChange reports real changes only. A choice from the menu goes through performChosen, which
 * posts a notification and then takes the same path as performClick.
 */
#include "pf/ui/MenuItem.h"

#include <stdexcept>

#include "pf/NotificationCenter.h"
#include "pf/ui/Application.h"
#include "pf/ui/Image.h"
#include "pf/ui/KeyEquivalent.h"
#include "pf/ui/Menu.h"
#include "pf/ui/RenderHook.h"

namespace pf {

MenuItem::MenuItem(const String& title, const Selector& action, std::u16string keyEquivalent)
    : title_(title), action_(action), keyEquivalent_(std::move(keyEquivalent)) {}

MenuItem::~MenuItem() = default;

Ref<MenuItem> MenuItem::separatorItem() {
  auto item = make<MenuItem>();
  item->separator_ = true;
  item->enabled_ = false;
  return item;
}

void MenuItem::setTitle(const String& title) {
  if (title == title_) return;
  title_ = title;
  notifyChange(*this, Change::Title);
}

void MenuItem::setKeyEquivalent(std::u16string k) {
  // There is no equality test here, and the change is reported as a title change.
  keyEquivalent_ = std::move(k);
  notifyChange(*this, Change::Title);
}

bool MenuItem::matchesKeyEquivalent(const Event& e) const {
  return !keyEquivalent_.empty() && keyEquivalentMatches(keyEquivalent_, keyMask_, e);
}

void MenuItem::setState(int state) {
  if (state == state_) return;
  state_ = state;
  notifyChange(*this, Change::State);
}

void MenuItem::setEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  notifyChange(*this, Change::Enabled);
}

void MenuItem::setHidden(bool hidden) {
  if (hidden == hidden_) return;
  hidden_ = hidden;
  notifyChange(*this, Change::Hidden);
}

void MenuItem::setImage(const Ref<Image>& image) {
  image_ = image;
  notifyChange(*this, Change::Image);
}

void MenuItem::setSubmenu(const Ref<Menu>& submenu) {
  if (submenu == submenu_) return;
  // Checked before anything is altered, so a throw leaves the old submenu attached.
  if (submenu && submenu->supermenu())
    throw std::logic_error("pf::MenuItem::setSubmenu: the menu is already a submenu");
  if (submenu_) submenu_->supermenu_.reset();
  submenu_ = submenu;
  if (submenu_) submenu_->supermenu_ = menu_;
  notifyChange(*this, Change::Items);
}

void MenuItem::performClick() {
  // The validation or the action may drop the last other reference to this item.
  Ref<MenuItem> keep(this);
  // Validation comes before the tests below because it may change what they read, such as
  // enabled_.
  if (Menu* m = menu()) m->validateItem(*this);
  if (!enabled_ || hidden_ || separator_ || !action_) return;
  Application::shared().sendAction(action_, target(), this);
}

void MenuItem::performChosen() {
  Ref<MenuItem> keep(this);
  NotificationCenter::defaultCenter().post(WillSendActionNotification, Value(Ref<Object>(this)));
  performClick();
}

}  // namespace pf
