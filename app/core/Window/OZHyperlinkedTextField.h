#pragma once

#include "pf/Ref.h"
#include "pf/ui/AttributedString.h"
#include "pf/ui/Cursor.h"
#include "pf/ui/TextField.h"

// A text field that shows a clickable hyperlink, with the pointing hand over it.
class OZHyperlinkedTextField : public pf::TextField {
 public:
  using pf::TextField::TextField;

  // Makes any text field show the attributed link and become selectable so that the
  // link can be clicked.
  static void setHyperlink(pf::TextField& field, const pf::Ref<pf::AttributedString>& link);

  // The pointing hand over the whole bounds.
  void resetCursorRects();
  const pf::Rect& cursorRect() const { return cursorRect_; }
  pf::Cursor* cursorRectCursor() const { return cursor_.get(); }

 private:
  pf::Rect cursorRect_;
  pf::Ref<pf::Cursor> cursor_;
};
