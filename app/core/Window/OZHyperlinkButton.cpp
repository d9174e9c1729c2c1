/*
 * Builds a borderless button with two attributed titles, one in the link colour and one in a
 * darker shade, both made by the same static helper. The plain title and tint are set beside them,
 * so a title or colour change has to reach both forms. The cursor rectangle stays empty until
 * resetCursorRects runs.
 */
#include "app/core/Window/OZHyperlinkButton.h"

OZHyperlinkButton::OZHyperlinkButton(const pf::String& title, const pf::Ref<pf::Font>& font,
                                     pf::Rect frame)
    : pf::Button(frame, title) {
  setBordered(false);
  setButtonType(pf::ButtonType::MomentaryChange);
  setAlternateTitle(title);
  // The display draws the plain title: in the link colour too.
  setContentTintColor(pf::Color::linkColor());
  attributedTitle_ = attributedTitle(title, font, pf::Color::linkColor());
  attributedAlternate_ = attributedTitle(title, font, pressedLinkColor());
}

pf::Ref<pf::AttributedString> OZHyperlinkButton::attributedTitle(const pf::String& title,
                                                                 const pf::Ref<pf::Font>& font,
                                                                 const pf::Ref<pf::Color>& color) {
  pf::AttributedString::Attributes attributes;
  // A null font or colour leaves its attribute out instead of storing a null value.
  if (font) attributes[pf::FontAttributeName] = pf::Value(font);
  if (color) attributes[pf::ForegroundColorAttributeName] = pf::Value(color);
  attributes["NSCursor"] = pf::Value(pf::Cursor::closedHandCursor());
  return pf::make<pf::AttributedString>(title, attributes);
}

pf::Ref<pf::Color> OZHyperlinkButton::pressedLinkColor() {
  // The pressed effect darkens by a third.
  pf::Ref<pf::Color> link = pf::Color::linkColor();
  // Red, green and blue are scaled while alpha is kept, so a component of 0.9 becomes 0.6.
  constexpr double kPressed = 2.0 / 3.0;
  return pf::Color::rgb(link->redComponent() * kPressed, link->greenComponent() * kPressed,
                        link->blueComponent() * kPressed, link->alphaComponent());
}

void OZHyperlinkButton::resetCursorRects() {
  // This is a copy of the bounds, so it has to be taken again after a resize.
  cursorRect_ = bounds();
  cursor_ = pf::Cursor::pointingHandCursor();
}
