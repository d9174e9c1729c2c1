/*
 * Steers the keyboard in a library window. Key events pass through filterWindowEvent, which turns
 * the Option-Tab combinations into pane steps and offers other keys to the reference list while
 * that has the focus. A pane step finds the pane around the first responder, then tries its
 * neighbours in turn until one accepts the focus. Pane roots are fetched anew for each lookup
 * because they change with the active tab. The context help identity is found by walking the
 * responder chain.
 */
#include "app/library/Window/Document/OZLibraryWindow.h"

#include <any>
#include <functional>
#include <vector>

namespace {

// The first view of the pane, depth first, that takes the keyboard.
pf::View* firstKeyViewIn(pf::View* root) {
  // Views are taken from the front and their children added at the back, so the search goes level
  // by level. For a root holding A and B, with A1 inside A, the order is root, A, B, A1.
  std::vector<pf::View*> pending{root};
  while (!pending.empty()) {
    pf::View* view = pending.front();
    pending.erase(pending.begin());
    // A hidden view is dropped before its children are queued, which excludes everything inside
    // it. A null root ends here too.
    if (!view || view->isHidden()) continue;
    if (view->acceptsFirstResponder()) return view;
    for (const auto& sub : view->subviews())
      pending.push_back(sub.get());
  }
  return nullptr;
}

}  // namespace

bool OZLibraryWindow::filterWindowEvent(const pf::Event& e) {
  if (e.type != pf::EventType::KeyDown) return false;
  if (e.keyCode != kTabKeyCode)
    return referenceListKeyFilter && focusedPane() == kReferenceList && referenceListKeyFilter(e);
  // Other flags, such as Caps Lock, are masked out so that the exact comparisons below still hold.
  // Plain Tab and Shift-Tab match none of them and return false, leaving them to the views.
  const std::uint64_t modifiers = e.modifierFlags & (pf::ShiftKeyMask | pf::ControlKeyMask |
                                                     pf::OptionKeyMask | pf::CommandKeyMask);
  if (modifiers == pf::OptionKeyMask) {
    // The key counts as taken even if no other pane accepts the focus.
    OnNextPane(this);
    return true;
  }
  if (modifiers == (pf::OptionKeyMask | pf::ShiftKeyMask)) {
    OnPreviousPane(this);
    return true;
  }
  // Control-Tab would move the focus out of a table or a text; it is swallowed.
  return modifiers == pf::ControlKeyMask || modifiers == (pf::ControlKeyMask | pf::ShiftKeyMask);
}

std::array<pf::View*, OZLibraryWindow::kPaneCount> OZLibraryWindow::paneRoots() const {
  std::array<pf::View*, kPaneCount> roots{m_groupsRootView.get(), nullptr, nullptr, nullptr};
  if (activeTabPanes) {
    const std::array<pf::View*, 3> tab = activeTabPanes();
    // The tab's array starts at search, which is pane 1, hence the shift by one.
    for (std::size_t i = 0; i < tab.size(); ++i)
      roots[i + 1] = tab[i];
  }
  return roots;
}

// A first responder that is no view, such as the window itself, belongs to no pane. The kPaneCount
// returned then must not be used as an index.
OZLibraryWindow::Pane OZLibraryWindow::focusedPane() const {
  auto* focus = dynamic_cast<pf::View*>(firstResponder());
  if (!focus) return kPaneCount;
  const std::array<pf::View*, kPaneCount> roots = paneRoots();
  for (int pane = kGroups; pane < kPaneCount; ++pane)
    if (roots[static_cast<std::size_t>(pane)] &&
        focus->isDescendantOf(*roots[static_cast<std::size_t>(pane)]))
      return static_cast<Pane>(pane);
  return kPaneCount;
}

// The pane must be below kPaneCount. Groups has a fixed target; the others are searched for their
// first usable view.
bool OZLibraryWindow::focusPane(Pane pane) {
  pf::View* target = pane == kGroups ? m_groupsView.get()
                                     : firstKeyViewIn(paneRoots()[static_cast<std::size_t>(pane)]);
  return target && makeFirstResponder(target);
}

void OZLibraryWindow::movePaneFocus(int step) {
  const Pane pane = focusedPane();
  // With the focus outside all panes there is no starting point, so nothing moves. Otherwise step
  // -1 from pane 0 gives (0 - 1 + 4) % 4 = 3; the added multiple of kPaneCount keeps the remainder
  // from going negative.
  if (pane == kPaneCount) return;
  // A pane the window does not show now is passed over.
  for (int i = 1; i < kPaneCount; ++i)
    if (focusPane(static_cast<Pane>((pane + step * i + kPaneCount * i) % kPaneCount))) return;
}

void OZLibraryWindow::OnNextPane(pf::Object*) {
  movePaneFocus(1);
}

void OZLibraryWindow::OnPreviousPane(pf::Object*) {
  movePaneFocus(-1);
}

void OZLibraryWindow::OnNavigateGroups(pf::Object*) {
  if (pf::View* groups = m_groupsView.get()) (void)makeFirstResponder(groups);
}

pf::String OZLibraryWindow::secretIdentity() const {
  // The help of the focused view, or of the first view around it that has one.
  static const pf::Selector identity("secretIdentity");
  // The walk must stop before the window, whose own table also has secretIdentity: calling that
  // entry would recurse without end.
  for (pf::Responder* r = firstResponder(); r && r != this; r = r->nextResponder()) {
    const pf::MethodTable::Entry* entry = r->methods().find(identity);
    if (!entry) continue;
    // The pointer form of any_cast gives null for a different stored type instead of throwing, and
    // the walk goes on outward.
    if (const auto* answer = std::any_cast<std::function<pf::String(pf::Object&)>>(&entry->method))
      return (*answer)(*r);
  }
  return pf::String(u"Library");
}

const pf::MethodTable& OZLibraryWindow::classMethods() {
  // Extends the base window's table, so inherited actions remain reachable.
  static const auto table = pf::MethodTable::of<OZLibraryWindow>(OZNotifyingWindow::classMethods())
                                .action("OnNextPane:", &OZLibraryWindow::OnNextPane)
                                .action("OnPreviousPane:", &OZLibraryWindow::OnPreviousPane)
                                .action("OnNavigateGroups:", &OZLibraryWindow::OnNavigateGroups)
                                .method("secretIdentity", &OZLibraryWindow::secretIdentity);
  return table;
}

const pf::MethodTable& OZLibraryWindow::methods() const {
  return classMethods();
}
