/*
 * Each idle notice leads to a search for the object that would handle the control's action; its
 * answer sets the enabled state and, on request, the visibility. The item has to be set before
 * awakeFromNib, which otherwise registers nothing. Closing the window ends both registrations.
 */
#include "app/core/Window/ValidatedSubviewToolbarItemHelper.h"

#include "app/core/Application/CIdleUpdateTask.h"
#include "pf/MethodTable.h"
#include "pf/NotificationCenter.h"
#include "pf/ui/Application.h"
#include "pf/ui/ValidatedItem.h"
#include "pf/ui/Window.h"

namespace {

// What a validator sees of the control: its action and tag.
class ValidatedSubviewControl : public pf::ValidatedItem {
 public:
  explicit ValidatedSubviewControl(const pf::Control& control) : control_(control) {}
  pf::Selector action() const override { return control_.action(); }
  long tag() const override { return control_.tag(); }

 private:
  // Held by reference, so this view of the control is valid only during the validation call.
  const pf::Control& control_;
};

}  // namespace

ValidatedSubviewToolbarItemHelper::~ValidatedSubviewToolbarItemHelper() {
  pf::NotificationCenter::defaultCenter().removeObserver(this);
}

void ValidatedSubviewToolbarItemHelper::awakeFromNib() {
  pf::Control* control = item();
  if (!control) return;
  pf::NotificationCenter& nc = pf::NotificationCenter::defaultCenter();
  nc.addObserver(this, CIdleUpdateTask::kNotificationName, {},
                 [this](const pf::Notification& n) { performItemValidation(n); });
  pf::Window* window = control->window();
  nc.addObserver(this, pf::Window::WillCloseNotification,
                 window ? pf::Value(pf::Ref<pf::Window>(window)) : pf::Value(),
                 [this](const pf::Notification& n) { windowWillClose(n); });
}

void ValidatedSubviewToolbarItemHelper::performItemValidation(const pf::Notification& notice) {
  // The strong reference keeps the control alive while the validator runs.
  pf::Ref<pf::Control> control(item());
  if (!control || !control->window()) return;
  // A notice that carries an object concerns that window only; one without an object validates
  // every helper's control.
  if (!notice.object().isNull() &&
      notice.object().objectAs<pf::Object>().get() != control->window())
    return;
  pf::Object* validator = control->target();
  if (!validator && control->action())
    validator =
        pf::Application::shared().targetForAction(control->action(), nullptr, control.get());
  static const pf::Selector validateSel("validateUserInterfaceItem:");
  // With nobody to ask, the control keeps its present state instead of being disabled.
  if (!validator || !validator->respondsTo(validateSel)) return;
  ValidatedSubviewControl seen(*control);
  const bool enabled = pf::invoke<bool, pf::ValidatedItem&>(*validator, validateSel, seen);
  control->setEnabled(enabled);
  // Hidden controls are still validated on later passes, which is how they reappear.
  if (autoHide_) control->setHidden(!enabled);
}

void ValidatedSubviewToolbarItemHelper::windowWillClose(const pf::Notification& notice) {
  pf::Control* control = item();
  if (!control) return;
  // Compared again because a helper awakened without a window hears of every window closing.
  if (notice.object().objectAs<pf::Object>().get() == control->window())
    pf::NotificationCenter::defaultCenter().removeObserver(this);
}
