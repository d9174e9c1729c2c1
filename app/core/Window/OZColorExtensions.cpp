/*
 * Keeps one set of colours per runtime and hands out references to them. appAppearanceChanged
 * fills the sixteen palette slots from a table of light and dark values and has to run before the
 * named accessors return anything, since these only read a slot. The four selection colours take
 * another path: each is made by its own accessor at the first call and does not depend on the
 * appearance.
 */
#include "app/core/Window/OZColorExtensions.h"

#include <array>
#include <cstddef>
#include <memory>

#include "pf/Runtime.h"
#include "pf/ui/Application.h"

namespace {

// A slot's number is its index both in kPaletteValues and in PaletteState::colors, so a new slot
// needs its pair of values at the same position. kPaletteSize stays last because it sizes both
// arrays. A pair left out would be filled with zeros and so read as the platform's selection
// colour.
enum PaletteSlot : std::size_t {
  kDividingLine,
  kSidebarBackground,
  kSidebarDividingLine,
  kGroupText,
  kSelectedGroupText,
  kSelectedGroupTextBackground,
  kFocusedGroupText,
  kFocusedGroupTextBackground,
  kGroupHoverBackground,
  kReferenceListText,
  kSelectedReferenceListText,
  kSelectedReferenceListTextBackground,
  kFocusedReferenceListText,
  kFocusedReferenceListTextBackground,
  kAction,
  kTermHighlight,
  kPaletteSize,
};

// Zero stands for the platform's own colour of unemphasized selected content.
constexpr std::uint32_t kPlatformUnemphasizedSelection = 0;

struct PaletteValues {
  std::uint32_t light;
  std::uint32_t dark;
};

// In slot order.
constexpr PaletteValues kPaletteValues[kPaletteSize] = {
    {0xFFDEDEDE, 0xFF5C5C5C}, {0xFF001A33, 0xFF3B3B3B},
    {0xFF263C51, 0xFF5C5C5C}, {0xFFECEDEF, 0xFFFFFFFF},
    {0xFFECEDEF, 0xFFFFFFFF}, {0xFF263C51, 0xFF575757},
    {0xFFECEDEF, 0xFFFFFFFF}, {0xFF008080, 0xFF008080},
    {0xFF263C51, 0xFF575757}, {0xFF080808, 0xFFFFFFFF},
    {0xFF080808, 0xFFFFFFFF}, {kPlatformUnemphasizedSelection, 0xFF575757},
    {0xFFECEDEF, 0xFFFFFFFF}, {0xFF008080, 0xFF008080},
    {0xFF008080, 0xFF008080}, {0xFFFFCA7B, 0xFFFFCA7B},
};

// The colours array is overwritten at each appearance change, while the four selection colours are
// filled once and then left alone.
struct PaletteState {
  std::array<pf::Ref<pf::Color>, kPaletteSize> colors;
  pf::Ref<pf::Color> selection, selectionInterior, disabledSelection, disabledSelectionInterior;
};

PaletteState& paletteState() {
  return pf::Runtime::current().obtain<PaletteState>(
      [] { return std::make_shared<PaletteState>(); });
}

pf::Ref<pf::Color> paletteColor(PaletteSlot slot) {
  return paletteState().colors[slot];
}

// The shift picks the byte and the detour through float rounds the quotient. With 0xFFDEDEDE and
// shift 16 the byte is 0xDE = 222, and 222 / 255 gives about 0.870588.
double channelFromHex(std::uint32_t argb, int shift) {
  return static_cast<float>(static_cast<double>((argb >> shift) & 0xFF) / 255.0);
}

// The slot is taken by reference so that the new colour lands in the palette state. Once it is
// filled, the channel arguments are ignored.
pf::Ref<pf::Color>& keptColor(pf::Ref<pf::Color>& slot, double r, double g, double b, double a) {
  if (!slot) slot = pf::Color::rgb(r, g, b, a);
  return slot;
}

}  // namespace

// Without an application object the answer is light.
bool OZColorExtensions::lightMode() {
  const pf::Application* app = pf::Application::sharedIfAny();
  return !app || app->effectiveAppearance() != pf::Appearance::Dark;
}

// Alpha is the top byte of the number but the last argument of rgb. 0xFF008080 gives red 0, green
// and blue 128 / 255 (about 0.502) and alpha 1.
pf::Ref<pf::Color> OZColorExtensions::colorFromHex(std::uint32_t argb) {
  return pf::Color::rgb(channelFromHex(argb, 16), channelFromHex(argb, 8), channelFromHex(argb, 0),
                        channelFromHex(argb, 24));
}

// The appearance is read once, before the loop, so that all slots come from the same column of the
// table. Slots get new colour objects, so code that still holds an earlier colour keeps the old
// one.
void OZColorExtensions::appAppearanceChanged() {
  const bool light = lightMode();
  PaletteState& state = paletteState();
  for (std::size_t i = 0; i < kPaletteSize; ++i) {
    const std::uint32_t value = light ? kPaletteValues[i].light : kPaletteValues[i].dark;
    // The test is on the value, not on the slot: now only the selected reference list background
    // in light mode holds zero. Fully transparent black therefore can't be used as a palette
    // value.
    state.colors[i] = value == kPlatformUnemphasizedSelection
                          ? pf::Color::named("unemphasizedSelectedContentBackgroundColor")
                          : colorFromHex(value);
  }
}

pf::Ref<pf::Color> OZColorExtensions::ozDividingLineColor() {
  return paletteColor(kDividingLine);
}
pf::Ref<pf::Color> OZColorExtensions::ozSidebarBackgroundColor() {
  return paletteColor(kSidebarBackground);
}
pf::Ref<pf::Color> OZColorExtensions::ozSidebarDividingLineColor() {
  return paletteColor(kSidebarDividingLine);
}
pf::Ref<pf::Color> OZColorExtensions::ozGroupTextColor() {
  return paletteColor(kGroupText);
}
pf::Ref<pf::Color> OZColorExtensions::ozSelectedGroupTextColor() {
  return paletteColor(kSelectedGroupText);
}
pf::Ref<pf::Color> OZColorExtensions::ozSelectedGroupTextBackgroundColor() {
  return paletteColor(kSelectedGroupTextBackground);
}
pf::Ref<pf::Color> OZColorExtensions::ozFocusedGroupTextColor() {
  return paletteColor(kFocusedGroupText);
}
pf::Ref<pf::Color> OZColorExtensions::ozFocusedGroupTextBackgroundColor() {
  return paletteColor(kFocusedGroupTextBackground);
}
pf::Ref<pf::Color> OZColorExtensions::ozGroupHoverBackgroundColor() {
  return paletteColor(kGroupHoverBackground);
}
pf::Ref<pf::Color> OZColorExtensions::ozReferenceListTextColor() {
  return paletteColor(kReferenceListText);
}
pf::Ref<pf::Color> OZColorExtensions::ozSelectedReferenceListTextColor() {
  return paletteColor(kSelectedReferenceListText);
}
pf::Ref<pf::Color> OZColorExtensions::ozSelectedReferenceListTextBackgroundColor() {
  return paletteColor(kSelectedReferenceListTextBackground);
}
pf::Ref<pf::Color> OZColorExtensions::ozFocusedReferenceListTextColor() {
  return paletteColor(kFocusedReferenceListText);
}
pf::Ref<pf::Color> OZColorExtensions::ozFocusedReferenceListTextBackgroundColor() {
  return paletteColor(kFocusedReferenceListTextBackground);
}
pf::Ref<pf::Color> OZColorExtensions::ozActionColor() {
  return paletteColor(kAction);
}
pf::Ref<pf::Color> OZColorExtensions::ozTermHighlight() {
  return paletteColor(kTermHighlight);
}

// The outlines are opaque, while the interiors have alpha 0.8 and let a fifth of what lies beneath
// show through.
pf::Ref<pf::Color> OZColorExtensions::selectionHighlightColor() {
  return keptColor(paletteState().selection, 0.278477, 0.467857, 0.810941, 1.0);
}
pf::Ref<pf::Color> OZColorExtensions::selectionHighlightInteriorColor() {
  return keptColor(paletteState().selectionInterior, 0.737118, 0.837339, 0.983108, 0.8);
}
pf::Ref<pf::Color> OZColorExtensions::disabledSelectionHighlightColor() {
  return keptColor(paletteState().disabledSelection, 0.46682, 0.46682, 0.46682, 1.0);
}
pf::Ref<pf::Color> OZColorExtensions::disabledSelectionHighlightInteriorColor() {
  return keptColor(paletteState().disabledSelectionInterior, 0.827376, 0.827376, 0.827376, 0.8);
}
