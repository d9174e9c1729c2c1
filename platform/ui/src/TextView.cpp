#include "pf/ui/TextView.h"

#include <algorithm>

#include "pf/NotificationCenter.h"
#include "pf/Utf16.h"
#include "pf/Value.h"
#include "pf/ui/RenderHook.h"
#include "platform/ui/src/UiSupport.h"

namespace pf {

TextView::TextView(Rect frame) : View(frame), storage_(make<AttributedString>()) {}

TextView::~TextView() = default;

Range TextView::clamped(Range range) const {
  const std::u16string& u = storage_->string().units();
  std::size_t start = std::min(range.location, u.size());
  std::size_t end = start + std::min(range.length, u.size() - start);
  if (splitsSurrogatePair(u, start)) --start;
  if (range.length == 0) return Range{start, 0};
  if (splitsSurrogatePair(u, end)) ++end;
  return Range{start, end - start};
}

void TextView::setSelectedRange(Range range) {
  const Range next = clamped(range);
  if (next == selected_) return;
  selected_ = next;
  notifyChange(*this, Change::Selection);
}

void TextView::setTypingAttributes(const AttributedString::Attributes& attributes) {
  typing_ = attributes;
}

void TextView::setString(const String& text) {
  storage_->setAttributedString(AttributedString(text, typing_));
  selected_ = Range{storage_->length(), 0};
  notifyChange(*this, Change::Text);
}

bool TextView::shouldChangeTextInRange_replacementString(Range range, const String& replacement) {
  if (!editable_) return false;
  Ref<Object> keep = delegate_.lock();
  if (auto* d = dynamic_cast<TextViewDelegate*>(keep.get()))
    if (auto answer =
            d->textView_shouldChangeTextInRange_replacementString(*this, range, replacement))
      return *answer;
  return true;
}

void TextView::replaceCharactersInRange_withString(Range range, const String& text) {
  storage_->replaceCharacters(range, text);
  setSelectedRange(clamped(selected_));
  notifyChange(*this, Change::Text);
}

void TextView::didChangeText() {
  Ref<TextView> keep(this);
  NotificationCenter::defaultCenter().post(TextDidChangeNotification, Value(Ref<Object>(this)));
}

}  // namespace pf
