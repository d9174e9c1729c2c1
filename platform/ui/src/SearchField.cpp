#include "pf/ui/SearchField.h"

#include <algorithm>

#include "pf/Event.h"

namespace pf {

SearchField::SearchField(Rect frame, const String& text) : TextField(frame, text) {}

Rect SearchField::cancelButtonRect() const {
  if (stringValue().empty()) return Rect();
  const Rect b = bounds();
  const double w = std::min(kCancelButtonWidth, b.width());
  return Rect(b.maxX() - w, b.minY(), w, b.height());
}

void SearchField::cancelSearch() {
  if (!isEditable() || !isEnabled() || stringValue().empty()) return;
  Ref<SearchField> keep(this);
  userReplaceText(String());
  performClick(nullptr);
}

void SearchField::keyDown(const Event& e) {
  constexpr std::uint16_t kEscapeKey = 53;
  if (isEditable() && isEnabled() && e.keyCode == kEscapeKey &&
      !(e.modifierFlags & (CommandKeyMask | ControlKeyMask))) {
    cancelSearch();
    return;
  }
  Ref<SearchField> keep(this);
  const String before = stringValue();
  TextField::keyDown(e);
  const String after = stringValue();
  if (after == before) return;
  // Emptied: the search ends at once; otherwise only a field that searches as the person
  // types sends now (Return sends the whole text in any case).
  if (after.empty() || !sendsWhole_) performClick(nullptr);
}

void SearchField::mouseDown(const Event& e) {
  const Rect cancel = cancelButtonRect();
  if (!cancel.isEmpty()) {
    const Point at = convertPointFrom(Point{e.x, e.y}, nullptr);
    if (cancel.contains(at)) {
      cancelSearch();
      return;
    }
  }
  TextField::mouseDown(e);
}

}  // namespace pf
