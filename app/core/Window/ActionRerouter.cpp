/*
 * Puts one object in the path of the actions of a whole view tree. Attaching walks the tree,
 * remembers a control's own target and action in a forwardeer and points the control here; when it
 * fires, rerouteAction runs the remembered action first and the rerouter's own second. Text views
 * and fields without a delegate get this object as theirs. Controls and targets are held weakly,
 * and entries of vanished controls are swept on the next attach or count.
 */
#include "app/core/Window/ActionRerouter.h"

#include <algorithm>

#include "pf/MethodTable.h"
#include "pf/ui/Button.h"
#include "pf/ui/TableView.h"

namespace {

// The controls whose actions are user changes: buttons, pop-ups, segmented controls and
// the like; text fields report through their delegate and tables are not settings.
pf::Control* ActionControl(pf::View& v) {
  // Null for a text field also sends attachSubView on to its text branches, where the field gets
  // its delegate.
  auto* control = dynamic_cast<pf::Control*>(&v);
  if (!control || dynamic_cast<pf::TextField*>(control) || dynamic_cast<pf::TableView*>(control))
    return nullptr;
  return control;
}

}  // namespace

void Forwardeer::execute(pf::Object* sender) {
  // The strong reference keeps the target alive during the call, even if the action drops its last
  // other owner.
  pf::Ref<pf::Object> target = m_target.lock();
  if (target && !m_action.text().empty() && target->respondsTo(m_action))
    target->performAction(m_action, pf::Value(pf::Ref<pf::Object>(sender)));
}

void ActionRerouter::attachView(pf::View& view) {
  detachView();
  attachSubView(view);
  m_view = pf::Weak<pf::View>(&view);
}

void ActionRerouter::detachView() {
  if (pf::Ref<pf::View> v = m_view.lock()) detachSubView(*v);
  m_view.reset();
}

void ActionRerouter::forgetGoneControls() {
  std::erase_if(m_forwardeers, [](const Entry& e) { return !e.control.get(); });
}

Forwardeer* ActionRerouter::forwardeerFor(const pf::Object* control) {
  for (auto& e : m_forwardeers)
    if (e.control.get() && e.control.refersTo(control)) return e.forwardeer.get();
  return nullptr;
}

std::size_t ActionRerouter::forwardeerCount() {
  forgetGoneControls();
  return m_forwardeers.size();
}

void ActionRerouter::attachSubView(pf::View& root) {
  forgetGoneControls();
  const pf::Selector reroute(kRerouteAction);
  root.visit([&](pf::View& v) {
    if (pf::Control* button = ActionControl(v)) {
      pf::Object* target = button->target();
      // Controls already pointing here are skipped: a forwardeer aimed at this object would call
      // rerouteAction again without end.
      if (target && target != this) {
        auto forwardeer = pf::make<Forwardeer>(target, button->action());
        if (Forwardeer* old = forwardeerFor(button)) {
          // A control seen before: its kept action is replaced by the current one.
          for (auto& e : m_forwardeers)
            if (e.forwardeer.get() == old) e.forwardeer = forwardeer;
        } else {
          m_forwardeers.push_back({pf::Weak<pf::Object>(button), forwardeer});
        }
        button->setTarget(this);
        button->setAction(reroute);
      } else if (!target && button->action().text().empty()) {
        // With neither target nor action there is nothing to remember. A control with an action
        // but no target is left as it is.
        button->setTarget(this);
        button->setAction(reroute);
      }
    } else if (auto* text = dynamic_cast<pf::TextView*>(&v)) {
      if (!text->delegate()) text->setDelegate(this);
    } else if (auto* field = dynamic_cast<pf::TextField*>(&v)) {
      if (!field->delegate()) field->setDelegate(this);
    }
  });
}

void ActionRerouter::detachSubView(pf::View& root) {
  root.visit([&](pf::View& v) {
    if (pf::Control* button = ActionControl(v)) {
      if (button->target() == this) {
        // The entry in m_forwardeers stays, so attaching again takes the now empty control back
        // and its remembered action still runs.
        button->setTarget(nullptr);
        button->setAction(pf::Selector());
      }
    } else if (auto* text = dynamic_cast<pf::TextView*>(&v)) {
      if (text->delegate() == this) text->setDelegate(nullptr);
    }
  });
}

void ActionRerouter::rerouteAction(pf::Object* sender) {
  // The actions may release this object or replace the forwardeer, so both are held until they are
  // done.
  pf::Ref<ActionRerouter> keep(this);
  if (Forwardeer* f = forwardeerFor(sender)) pf::Ref<Forwardeer>(f)->execute(sender);
  // The switch silences only the rerouter's own action; the control's remembered one has already
  // run.
  if (!m_rerouteActions) return;
  pf::Ref<pf::Object> target = m_target.lock();
  if (target && !m_action.text().empty() && target->respondsTo(m_action))
    target->performAction(m_action, pf::Value(pf::Ref<pf::Object>(sender)));
}

void ActionRerouter::reroute(const pf::Notification& n) {
  // Here the switch is tested first, so when it is off the remembered action does not run either.
  if (m_rerouteActions) rerouteAction(n.object().objectValue().get());
}

const pf::MethodTable& ActionRerouter::methods() const {
  // Registered under the name attachSubView sets on the controls, which is how a click finds
  // rerouteAction.
  static const auto t = pf::MethodTable::of<ActionRerouter>(pf::Object::classMethods())
                            .action(kRerouteAction, &ActionRerouter::rerouteAction);
  return t;
}
