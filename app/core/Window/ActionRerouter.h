#pragma once

#include <vector>

#include "pf/Notification.h"
#include "pf/Object.h"
#include "pf/Ref.h"
#include "pf/Selector.h"
#include "pf/Weak.h"
#include "pf/ui/TextField.h"
#include "pf/ui/TextView.h"
#include "pf/ui/View.h"

// A control's own target and action, kept while a rerouter has taken the control over.
class Forwardeer : public pf::Object {
 public:
  Forwardeer(pf::Object* target, const pf::Selector& action) : m_target(target), m_action(action) {}
  void execute(pf::Object* sender);
  pf::Object* target() const { return m_target.get(); }

 private:
  pf::Weak<pf::Object> m_target;
  pf::Selector m_action;
};

// Watches a panel of controls for user changes without touching the panel's wiring: it
// takes over the target and action of every button, pop-up and other action control (text
// fields and tables aside) in the attached view tree and becomes
// the delegate of every text view and text field that has none. Each user action still
// runs the control's own action and, while rerouting is on, is also sent to one observer.
class ActionRerouter : public pf::Object,
                       public pf::TextViewDelegate,
                       public pf::TextFieldDelegate {
 public:
  static constexpr const char* kRerouteAction = "rerouteAction:";

  ActionRerouter() = default;

  pf::Object* target() const { return m_target.get(); }
  void setTarget(pf::Object* target) { m_target = pf::Weak<pf::Object>(target); }
  const pf::Selector& action() const { return m_action; }
  void setAction(const pf::Selector& action) { m_action = action; }

  void beginRerouting() { m_rerouteActions = true; }
  void endRerouting() { m_rerouteActions = false; }
  bool isRerouting() const { return m_rerouteActions; }

  void attachView(pf::View& view);
  void detachView();
  pf::View* view() const { return m_view.get(); }
  void attachSubView(pf::View& view);
  void detachSubView(pf::View& view);

  // The action of every taken-over control.
  void rerouteAction(pf::Object* sender);

  void textDidChange(const pf::Notification& n) override { reroute(n); }
  void controlTextDidChange(const pf::Notification& n) override { reroute(n); }
  void controlTextDidEndEditing(const pf::Notification& n) override { reroute(n); }
  void textDidEndEditing(const pf::Notification& n) override { reroute(n); }

  // The controls whose own actions are kept; entries of controls that have gone are dropped.
  std::size_t forwardeerCount();

  const pf::MethodTable& methods() const override;

 private:
  // Keyed by a weak reference to the control: a control that has gone is never matched,
  // even by a new one made at the same address.
  struct Entry {
    pf::Weak<pf::Object> control;
    pf::Ref<Forwardeer> forwardeer;
  };
  Forwardeer* forwardeerFor(const pf::Object* control);
  void reroute(const pf::Notification& n);
  void forgetGoneControls();

  pf::Weak<pf::Object> m_target;
  pf::Selector m_action;
  pf::Weak<pf::View> m_view;
  bool m_rerouteActions = false;
  std::vector<Entry> m_forwardeers;
};
