/*
 * Extends a window with event filters, focus notifications and a list of helper controllers that
 * can answer actions for it. Events and focus changes travel along the responder chain: a filter
 * can consume an event before normal dispatch, and the nearest observer hears of a focus change.
 * Actions are matched against the controllers in list order, and respondsTo, forwardingTarget and
 * the two validators all consult that list, so they must stay in agreement. Closing the window
 * empties it.
 */
#include "app/core/Window/OZNotifyingWindow.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "pf/Value.h"
#include "pf/ui/Application.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/ValidatedItem.h"
#include "pf/ui/View.h"

namespace {

const pf::Selector& validateMenuItemSelector() {
  static const pf::Selector s("validateMenuItem:");
  return s;
}

const pf::Selector& validateUserInterfaceItemSelector() {
  static const pf::Selector s("validateUserInterfaceItem:");
  return s;
}

}  // namespace

OZNotifyingWindow::~OZNotifyingWindow() = default;

// Null when there is no view, when the view is in no window, or when its window is of another
// class.
OZNotifyingWindow* OZNotifyingWindow::notifyingWindow(pf::View* view) {
  return view ? dynamic_cast<OZNotifyingWindow*>(view->window()) : nullptr;
}

void OZNotifyingWindow::addAlternateViewController(pf::Object* controller) {
  if (!controller) return;
  // Adding a controller twice keeps its first position, and position decides which controller
  // answers an action that several support.
  for (const auto& held : m_alternateViewControllers)
    if (held.get() == controller) return;
  m_alternateViewControllers.emplace_back(controller);
}

void OZNotifyingWindow::removeAlternateViewController(pf::Object* controller) {
  std::erase_if(m_alternateViewControllers,
                [controller](const pf::Ref<pf::Object>& held) { return held.get() == controller; });
}

// Going through addAlternateViewController drops nulls and duplicates. The list is taken by value,
// so the controllers in it stay alive while the old list is cleared.
void OZNotifyingWindow::setAlternateViewControllers(std::vector<pf::Ref<pf::Object>> controllers) {
  m_alternateViewControllers.clear();
  for (const auto& c : controllers)
    addAlternateViewController(c.get());
}

void OZNotifyingWindow::walkResponderChain_startingWith(const ResponderVisitor& visit,
                                                        pf::Responder* start) {
  // The next responder is read after the visit, so a visitor that returns true must leave the
  // current one alive; returning false ends the walk before that read.
  for (pf::Responder* r = start; r; r = r->nextResponder())
    if (!visit(r)) return;
}

void OZNotifyingWindow::walkResponderChain(const ResponderVisitor& visit) {
  walkResponderChain_startingWith(visit, firstResponder());
}

void OZNotifyingWindow::close() {
  // Closing may release the last outside reference, and the controller list is still touched
  // afterwards.
  pf::Ref<pf::Window> keep(this);
  pf::Window::close();
  m_alternateViewControllers.clear();
}

void OZNotifyingWindow::sendEvent(const pf::Event& e) {
  // Handling an event can close the window, so it is held until dispatch ends.
  pf::Ref<pf::Window> keep(this);
  bool consumed = false;
  walkResponderChain([&](pf::Responder* r) {
    auto* filter = dynamic_cast<OZWindowEventFilter*>(r);
    // The first filter to return true ends the walk, and responders further up do not see the
    // event.
    consumed = filter && filter->filterWindowEvent(e);
    return !consumed;
  });
  if (!consumed) pf::Window::sendEvent(e);
}

bool OZNotifyingWindow::makeFirstResponder(pf::Responder* responder) {
  pf::Responder* previous = firstResponder();
  // The window holding the focus itself is "nothing focused".
  pf::Ref<pf::Responder> old(previous == this ? nullptr : previous);
  // A refused change notifies nobody. After an accepted one the old chain hears first, then the
  // new, and in each only the observer nearest the start. With nothing focused before, the first
  // walk has no start and is silent.
  if (!pf::Window::makeFirstResponder(responder)) return false;
  walkResponderChain_startingWith(
      [&](pf::Responder* r) {
        auto* observer = dynamic_cast<OZFirstResponderResignedObserver*>(r);
        if (observer) observer->firstResponderResigned(old.get());
        return observer == nullptr;
      },
      old.get());
  pf::Responder* now = firstResponder();
  walkResponderChain_startingWith(
      [&](pf::Responder* r) {
        auto* observer = dynamic_cast<OZFirstResponderChangedObserver*>(r);
        // The walk starts at the responder that actually holds the focus, but the argument is the
        // one requested; the two can differ, for example when null was requested.
        if (observer) observer->firstResponderChanged(responder);
        return observer == nullptr;
      },
      now);
  return true;
}

bool OZNotifyingWindow::performKeyEquivalent(const pf::Event& e) {
  if (e.type == pf::EventType::KeyDown) {
    const char16_t c =
        e.charactersIgnoringModifiers.empty() ? u'0' : e.charactersIgnoringModifiers.front();
    const std::uint64_t modifiers = e.modifierFlags & pf::DeviceIndependentModifierMask;
    // The modifiers must be exactly Command, so Command-Shift-1 goes on to the base window. A
    // match counts as handled whether or not anything took the action.
    if (c == u'1' && modifiers == pf::CommandKeyMask) {
      if (pf::Application* app = pf::Application::sharedIfAny())
        (void)app->sendAction(pf::Selector(kTermListsDefaultAction), nullptr, this);
      return true;
    }
  }
  // The window's buttons take their own key equivalents (Return for the default button).
  return pf::Window::performKeyEquivalent(e);
}

pf::Object* OZNotifyingWindow::controllerFor(const pf::Selector& sel) const {
  for (const auto& c : m_alternateViewControllers)
    if (c->respondsTo(sel)) return c.get();
  return nullptr;
}

std::optional<bool> OZNotifyingWindow::validateByAlternateViewControllers(
    pf::MenuItem& item) const {
  // One controller must have both the action and the validator; one with only the action is passed
  // over. No match gives nullopt, which leaves the decision to the base window.
  for (const auto& c : m_alternateViewControllers)
    if (c->respondsTo(item.action()) && c->respondsTo(validateMenuItemSelector()))
      return pf::invoke<bool, pf::MenuItem&>(*c, validateMenuItemSelector(), item);
  return std::nullopt;
}

bool OZNotifyingWindow::validateMenuItem(pf::MenuItem& item) {
  if (std::optional<bool> answer = validateByAlternateViewControllers(item)) return *answer;
  return pf::Window::validateMenuItem(item);
}

bool OZNotifyingWindow::validateUserInterfaceItem(pf::ValidatedItem& item) {
  for (const auto& c : m_alternateViewControllers)
    if (c->respondsTo(validateUserInterfaceItemSelector()) && c->respondsTo(item.action()))
      return pf::invoke<bool, pf::ValidatedItem&>(*c, validateUserInterfaceItemSelector(), item);
  // An item that no controller validates is enabled, without asking the base window.
  return true;
}

bool OZNotifyingWindow::respondsTo(const pf::Selector& sel) const {
  // Claims the controllers' selectors as the window's own, so that callers who check first go on
  // to send them; forwardingTarget then names the controller that receives them.
  return pf::Window::respondsTo(sel) || controllerFor(sel) != nullptr;
}

pf::Object* OZNotifyingWindow::forwardingTarget(const pf::Selector& sel) const {
  if (pf::Object* c = controllerFor(sel)) return c;
  return pf::Window::forwardingTarget(sel);
}

const pf::MethodTable& OZNotifyingWindow::classMethods() {
  // Built once on first use on top of the base window's table. A method to be reached by selector
  // name has to be listed here.
  static const auto table =
      pf::MethodTable::of<OZNotifyingWindow>(pf::Window::classMethods())
          .method("validateMenuItem:", &OZNotifyingWindow::validateMenuItem)
          .method("validateUserInterfaceItem:", &OZNotifyingWindow::validateUserInterfaceItem)
          .action("addAlternateViewController:", &OZNotifyingWindow::addAlternateViewController)
          .action("removeAlternateViewController:",
                  &OZNotifyingWindow::removeAlternateViewController);
  return table;
}

const pf::MethodTable& OZNotifyingWindow::methods() const {
  return classMethods();
}
