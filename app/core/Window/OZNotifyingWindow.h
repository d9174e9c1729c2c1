#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "pf/Event.h"
#include "pf/MethodTable.h"
#include "pf/Ref.h"
#include "pf/Selector.h"
#include "pf/ui/Window.h"

namespace pf {
class MenuItem;
class ValidatedItem;
class View;
}  // namespace pf

// What a responder implements to see a notifying window's events before the window
// dispatches them. True consumes the event: nothing further up the chain sees it and the
// window does not dispatch it.
class OZWindowEventFilter {
 public:
  virtual ~OZWindowEventFilter() = default;
  virtual bool filterWindowEvent(const pf::Event& event) = 0;
};

// Told, on the chain of the responder that gave up the keyboard focus, which one it was.
class OZFirstResponderResignedObserver {
 public:
  virtual ~OZFirstResponderResignedObserver() = default;
  virtual void firstResponderResigned(pf::Responder* responder) = 0;
};

// Told, on the chain of the new first responder, which one took the focus.
class OZFirstResponderChangedObserver {
 public:
  virtual ~OZFirstResponderChangedObserver() = default;
  virtual void firstResponderChanged(pf::Responder* responder) = 0;
};

// Both notices of the focus moving, each ignored unless overridden: what a view adopts to
// hear of the focus entering or leaving it or the views inside it.
class OZResponderChainNotifications : public OZFirstResponderResignedObserver,
                                      public OZFirstResponderChangedObserver {
 public:
  void firstResponderResigned(pf::Responder*) override {}
  void firstResponderChanged(pf::Responder*) override {}
};

// The base of the windows that host view controllers (the library window, the reference
// window). A registered alternate view controller answers for the window: its actions
// reach it through the window and it validates their menu items, even when its view does
// not hold the focus. Every event is first offered to the focused chain, each change of
// first responder is announced to the old chain and the new one, and Command-1 (Control-1
// on this display) runs the Term Lists default action.
class OZNotifyingWindow : public pf::Window {
 public:
  using pf::Window::Window;
  ~OZNotifyingWindow() override;

  static constexpr const char* kTermListsDefaultAction = "OnToolsTermslistsSubmenuDefaultAction:";

  // The window of the view when it is a notifying window.
  static OZNotifyingWindow* notifyingWindow(pf::View* view);

  // A controller is held once, however often it is added.
  void addAlternateViewController(pf::Object* controller);
  void removeAlternateViewController(pf::Object* controller);
  const std::vector<pf::Ref<pf::Object>>& alternateViewControllers() const {
    return m_alternateViewControllers;
  }
  void setAlternateViewControllers(std::vector<pf::Ref<pf::Object>> controllers);

  // Calls visit for start and then for each next responder while it answers true.
  using ResponderVisitor = std::function<bool(pf::Responder*)>;
  static void walkResponderChain_startingWith(const ResponderVisitor& visit, pf::Responder* start);
  void walkResponderChain(const ResponderVisitor& visit);

  // A closed window lets its controllers go.
  void close() override;
  void sendEvent(const pf::Event& e) override;
  bool makeFirstResponder(pf::Responder* responder) override;
  bool performKeyEquivalent(const pf::Event& e) override;
  // The registered controller that implements the item's action decides; else the window.
  bool validateMenuItem(pf::MenuItem& item);
  bool validateUserInterfaceItem(pf::ValidatedItem& item);
  // The answer of a registered controller that implements the item's action; none when
  // none does (the window's own validation then decides).
  std::optional<bool> validateByAlternateViewControllers(pf::MenuItem& item) const;

  bool respondsTo(const pf::Selector& sel) const override;
  pf::Object* forwardingTarget(const pf::Selector& sel) const override;

  const pf::MethodTable& methods() const override;
  static const pf::MethodTable& classMethods();

 private:
  pf::Object* controllerFor(const pf::Selector& sel) const;

  std::vector<pf::Ref<pf::Object>> m_alternateViewControllers;
};
