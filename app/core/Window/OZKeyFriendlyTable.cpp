/*
 * Routes key events between the table and its delegate. A key press is handled here unless the
 * delegate answers false, and the delegate is told afterwards so it can act on character keys. A
 * delegate that does not implement the key interface counts as one that gives no answer.
 */
#include "app/core/Window/OZKeyFriendlyTable.h"

#include "pf/ui/Window.h"

OZKeyFriendlyTableDelegate* OZKeyFriendlyTable::keyDelegate() const {
  return dynamic_cast<OZKeyFriendlyTableDelegate*>(delegate());
}

void OZKeyFriendlyTable::keyDown(const pf::Event& e) {
  // Holds the delegate until the method ends, since its callbacks may make the table drop it.
  pf::Ref<pf::Object> keep = pf::Ref<pf::Object>(delegate());
  if (!delegate()) {
    carefulKeyDown(e);
    return;
  }
  OZKeyFriendlyTableDelegate* d = keyDelegate();
  std::optional<bool> should = d ? d->tableView_shouldHandleKeyDown(*this, e) : std::nullopt;
  if (should.value_or(true)) {
    carefulKeyDown(e);
    if (d) d->tableView_didHandleKeyDown(*this, e);
  } else {
    // A refused press goes to the plain table and is not reported back, whereas keyUp reports in
    // either case.
    pf::TableView::keyDown(e);
  }
}

void OZKeyFriendlyTable::keyUp(const pf::Event& e) {
  pf::Ref<pf::Object> keep = pf::Ref<pf::Object>(delegate());
  OZKeyFriendlyTableDelegate* d = keyDelegate();
  if (!d || d->tableView_shouldHandleKeyUp(*this, e).value_or(true)) pf::TableView::keyUp(e);
  if (d) d->tableView_didHandleKeyUp(*this, e);
}

void OZKeyFriendlyTable::carefulKeyDown(const pf::Event& e) {
  if (e.keyCode == kTabKeyCode) {
    if (pf::Window* w = window()) {
      if (e.modifierFlags & pf::ShiftKeyMask)
        (void)w->selectPreviousKeyView(this);
      else
        (void)w->selectNextKeyView(this);
    }
  }
  // Only the first character in the function-key range is acted on. A letter such as "a" matches
  // nothing and is left to the delegate.
  for (char16_t c : e.characters) {
    if (c < 0xF700 || c > 0xF747) continue;
    if (c == kHomeKey)
      scrollRowToVisible(0);
    else if (c == kEndKey)
      scrollRowToVisible(numberOfRows() - 1);
    else
      pf::TableView::keyDown(e);
    return;
  }
}
