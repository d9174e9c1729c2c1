/*
 * Shows an attributed link as a text field's object value, clearing the value for a null link, and
 * records the hand cursor over the bounds.
 */
#include "app/core/Window/OZHyperlinkedTextField.h"

void OZHyperlinkedTextField::setHyperlink(pf::TextField& field,
                                          const pf::Ref<pf::AttributedString>& link) {
  field.setSelectable(true);
  field.setObjectValue(link ? pf::Value(link) : pf::Value());
}

void OZHyperlinkedTextField::resetCursorRects() {
  cursorRect_ = bounds();
  cursor_ = pf::Cursor::pointingHandCursor();
}
