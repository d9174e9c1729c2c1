#pragma once

#include "pf/Ref.h"
#include "pf/String.h"
#include "pf/ui/AttributedString.h"
#include "pf/ui/Button.h"
#include "pf/ui/Color.h"
#include "pf/ui/Cursor.h"
#include "pf/ui/Font.h"

// A borderless button drawn as a hyperlink: its title in the link colour, darker while
// pressed, with the pointing hand over it.
class OZHyperlinkButton : public pf::Button {
 public:
  OZHyperlinkButton(const pf::String& title, const pf::Ref<pf::Font>& font, pf::Rect frame = {});

  // The title with the font, the colour as foreground and the closed hand as its cursor.
  static pf::Ref<pf::AttributedString> attributedTitle(const pf::String& title,
                                                       const pf::Ref<pf::Font>& font,
                                                       const pf::Ref<pf::Color>& color);
  // The link colour with the pressed effect.
  static pf::Ref<pf::Color> pressedLinkColor();

  pf::AttributedString* attributedTitle() const { return attributedTitle_.get(); }
  pf::AttributedString* attributedAlternateTitle() const { return attributedAlternate_.get(); }

  // The pointing hand over the whole bounds.
  void resetCursorRects();
  const pf::Rect& cursorRect() const { return cursorRect_; }
  pf::Cursor* cursorRectCursor() const { return cursor_.get(); }

 private:
  pf::Ref<pf::AttributedString> attributedTitle_;
  pf::Ref<pf::AttributedString> attributedAlternate_;
  pf::Rect cursorRect_;
  pf::Ref<pf::Cursor> cursor_;
};
