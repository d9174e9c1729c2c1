#pragma once

#include <cstdint>

#include "pf/Ref.h"
#include "pf/ui/Color.h"

// The application's own palette: sixteen named colours with a light and a dark value,
// computed for the application's appearance at start and again on each change of it.
// Drawing code asks for a colour at every draw, so a change shows at the next redraw.
// Also the selection colours of the PDF notes, made at first request.
class OZColorExtensions {
 public:
  // Every appearance but the dark one counts as light.
  static bool lightMode();
  // 0xAARRGGBB; each channel ÷ 255 at single precision.
  static pf::Ref<pf::Color> colorFromHex(std::uint32_t argb);
  // Recomputes the sixteen colours for the appearance lightMode reports.
  static void appAppearanceChanged();

  // Null before the first appAppearanceChanged.
  static pf::Ref<pf::Color> ozDividingLineColor();
  static pf::Ref<pf::Color> ozSidebarBackgroundColor();
  static pf::Ref<pf::Color> ozSidebarDividingLineColor();
  static pf::Ref<pf::Color> ozGroupTextColor();
  static pf::Ref<pf::Color> ozSelectedGroupTextColor();
  static pf::Ref<pf::Color> ozSelectedGroupTextBackgroundColor();
  static pf::Ref<pf::Color> ozFocusedGroupTextColor();
  static pf::Ref<pf::Color> ozFocusedGroupTextBackgroundColor();
  static pf::Ref<pf::Color> ozGroupHoverBackgroundColor();
  static pf::Ref<pf::Color> ozReferenceListTextColor();
  static pf::Ref<pf::Color> ozSelectedReferenceListTextColor();
  static pf::Ref<pf::Color> ozSelectedReferenceListTextBackgroundColor();
  static pf::Ref<pf::Color> ozFocusedReferenceListTextColor();
  static pf::Ref<pf::Color> ozFocusedReferenceListTextBackgroundColor();
  static pf::Ref<pf::Color> ozActionColor();
  static pf::Ref<pf::Color> ozTermHighlight();

  // Selection of PDF notes: active and inactive outline and interior.
  static pf::Ref<pf::Color> selectionHighlightColor();
  static pf::Ref<pf::Color> selectionHighlightInteriorColor();
  static pf::Ref<pf::Color> disabledSelectionHighlightColor();
  static pf::Ref<pf::Color> disabledSelectionHighlightInteriorColor();
};
