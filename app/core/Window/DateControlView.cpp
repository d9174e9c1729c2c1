/*
 * Presents the picker's loss of focus as the end of a text edit: text first, then delegate, then
 * notification.
 */
#include "app/core/Window/DateControlView.h"

#include "pf/NotificationCenter.h"

DateControlView::DateControlView(pf::Rect frame) : pf::DatePicker(frame) {}

bool DateControlView::resignFirstResponder() {
  if (pf::Ref<pf::TextView> editor = m_textStandin.lock()) {
    editor->setString(stringValue());
    auto n = pf::Notification::make(kTextDidEndEditing, pf::Value(editor));
    pf::Ref<pf::Object> keep = m_textDelegate.lock();
    if (auto* d = dynamic_cast<DateEditingDelegate*>(keep.get())) {
      // No answer counts as consent. A refusal keeps the focus and posts nothing, though the
      // editor already holds the text.
      if (!d->textShouldEndEditing(*editor).value_or(true)) return false;
      d->textDidEndEditing(*n);
    }
    pf::NotificationCenter::defaultCenter().post(n);
  }
  return pf::DatePicker::resignFirstResponder();
}
