/*
 * Checks the app's colour palette against literal ARGB values in both appearances, along with the
 * hex conversion and the fixed selection colours. The palette getters return null until the
 * colours have been computed, which happens through appAppearanceChanged or through the
 * application delegate. The delegate test pins the order on which observers depend: the palette is
 * recomputed first, then the notification goes out.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>

#include "app/core/Window/OZApplicationDelegate.h"
#include "app/core/Window/OZColorExtensions.h"
#include "pf/NotificationCenter.h"
#include "pf/test/TestRuntime.h"
#include "pf/ui/Application.h"

namespace {

using Getter = pf::Ref<pf::Color> (*)();

// Expected components for a 0xAARRGGBB value. Each channel is divided by 255, rounded to float and
// widened again, because the palette holds single-precision values: 51 / 255 as a double is not
// equal to the same quotient rounded to float.
pf::Color::Components hexComponents(std::uint32_t argb) {
  auto channel = [argb](int shift) {
    return static_cast<double>(static_cast<float>(((argb >> shift) & 0xFF) / 255.0));
  };
  // Alpha leads in the number but comes last in the components, so 0xFF001A33 becomes red 0, green
  // 26/255, blue 51/255, alpha 1.
  return {channel(16), channel(8), channel(0), channel(24)};
}

// One palette entry: the getter under test and the colour it must give in each appearance. The
// name labels failures.
struct PaletteCase {
  const char* name;
  Getter getter;
  std::uint32_t light;  // 0: the platform's unemphasized selection colour
  std::uint32_t dark;
};

// A new palette getter needs a row here to be covered. Rows with equal values, such as the action
// colour, state that the appearance must make no difference.
const PaletteCase kPalette[] = {
    {"dividing line", &OZColorExtensions::ozDividingLineColor, 0xFFDEDEDE, 0xFF5C5C5C},
    {"sidebar", &OZColorExtensions::ozSidebarBackgroundColor, 0xFF001A33, 0xFF3B3B3B},
    {"sidebar line", &OZColorExtensions::ozSidebarDividingLineColor, 0xFF263C51, 0xFF5C5C5C},
    {"group text", &OZColorExtensions::ozGroupTextColor, 0xFFECEDEF, 0xFFFFFFFF},
    {"selected group text", &OZColorExtensions::ozSelectedGroupTextColor, 0xFFECEDEF, 0xFFFFFFFF},
    {"selected group row", &OZColorExtensions::ozSelectedGroupTextBackgroundColor, 0xFF263C51,
     0xFF575757},
    {"focused group text", &OZColorExtensions::ozFocusedGroupTextColor, 0xFFECEDEF, 0xFFFFFFFF},
    {"focused group row", &OZColorExtensions::ozFocusedGroupTextBackgroundColor, 0xFF008080,
     0xFF008080},
    {"group hover", &OZColorExtensions::ozGroupHoverBackgroundColor, 0xFF263C51, 0xFF575757},
    {"list text", &OZColorExtensions::ozReferenceListTextColor, 0xFF080808, 0xFFFFFFFF},
    {"selected list text", &OZColorExtensions::ozSelectedReferenceListTextColor, 0xFF080808,
     0xFFFFFFFF},
    {"selected list row", &OZColorExtensions::ozSelectedReferenceListTextBackgroundColor, 0,
     0xFF575757},
    {"focused list text", &OZColorExtensions::ozFocusedReferenceListTextColor, 0xFFECEDEF,
     0xFFFFFFFF},
    {"focused list row", &OZColorExtensions::ozFocusedReferenceListTextBackgroundColor, 0xFF008080,
     0xFF008080},
    {"action", &OZColorExtensions::ozActionColor, 0xFF008080, 0xFF008080},
    {"term highlight", &OZColorExtensions::ozTermHighlight, 0xFFFFCA7B, 0xFFFFCA7B},
};

// GoogleTest builds a new fixture object for each test, so each one starts with its own runtime.
class ColorPalette : public ::testing::Test {
 protected:
  pf::test::TestRuntime runtime;
};

TEST_F(ColorPalette, EveryNameHasItsLightAndDarkValue) {
  // Nothing has computed the palette yet, so the getters must answer null rather than a default
  // colour.
  for (const PaletteCase& c : kPalette)
    EXPECT_FALSE(c.getter()) << c.name << " before start";
  for (pf::Appearance appearance : {pf::Appearance::Light, pf::Appearance::Dark}) {
    // No application delegate exists in this test, so the recomputation is requested by hand,
    // after the new appearance is in place for it to read.
    pf::Application::shared().setEffectiveAppearance(appearance);
    OZColorExtensions::appAppearanceChanged();
    const bool light = appearance == pf::Appearance::Light;
    EXPECT_EQ(OZColorExtensions::lightMode(), light);
    for (const PaletteCase& c : kPalette) {
      SCOPED_TRACE(c.name);
      pf::Ref<pf::Color> color = c.getter();
      // Fatal, because the colour is dereferenced below.
      ASSERT_TRUE(color);
      const std::uint32_t value = light ? c.light : c.dark;
      // Zero can serve as the marker because the literal colours in the table all have alpha 0xFF.
      if (value == 0) {
        // The system's own colour, so that it follows the user's settings.
        EXPECT_EQ(color, pf::Color::named("unemphasizedSelectedContentBackgroundColor"));
        EXPECT_TRUE(color->isSystemColor());
      } else {
        EXPECT_EQ(color->components(), hexComponents(value));
        EXPECT_EQ(color->alphaComponent(), 1.0);
      }
    }
  }
}

TEST_F(ColorPalette, HexValuesBecomeSingleRoundedChannels) {
  // Alpha 0x80 is 128 / 255, about 0.502 and not exactly one half.
  auto half = OZColorExtensions::colorFromHex(0x80FF0000);
  EXPECT_EQ(half->alphaComponent(), static_cast<double>(static_cast<float>(128 / 255.0)));
  // 0 and 1 are exact in single precision, so they need no rounding in the expected value.
  EXPECT_EQ(half->redComponent(), 1.0);
  EXPECT_EQ(half->greenComponent(), 0.0);
  auto sidebar = OZColorExtensions::colorFromHex(0xFF001A33);
  EXPECT_EQ(sidebar->greenComponent(), static_cast<double>(static_cast<float>(26 / 255.0)));
  EXPECT_EQ(sidebar->blueComponent(), static_cast<double>(static_cast<float>(51 / 255.0)));
}

TEST_F(ColorPalette, AnAppearanceChangeRecomputesBeforeObserversHear) {
  auto delegate = pf::make<OZApplicationDelegate>();
  // After init the light palette is available without a direct call to appAppearanceChanged.
  delegate->init();
  ASSERT_EQ(OZColorExtensions::ozSidebarBackgroundColor()->components(), hexComponents(0xFF001A33));
  // Stays empty until the observer runs, which tells a missing notification apart from a wrong
  // colour.
  std::optional<pf::Color::Components> seen;
  auto observer = pf::make<pf::Object>();
  // Reads the palette from within the notification. If the colours were recomputed after posting,
  // the observer would still see the light sidebar, 0xFF001A33, when the appearance turns dark.
  pf::NotificationCenter::defaultCenter().addObserver(
      observer.get(), "OZAppAppearanceChanged", {}, [&](const pf::Notification&) {
        seen = OZColorExtensions::ozSidebarBackgroundColor()->components();
      });
  // Setting the appearance is all it takes: the recomputation and the notification have both
  // happened by the time this call returns, as the next line relies on.
  pf::Application::shared().setEffectiveAppearance(pf::Appearance::Dark);
  ASSERT_TRUE(seen);
  EXPECT_EQ(*seen, hexComponents(0xFF3B3B3B));
  // The way back must notify too, otherwise the dark value would remain in seen.
  pf::Application::shared().setEffectiveAppearance(pf::Appearance::Light);
  EXPECT_EQ(*seen, hexComponents(0xFF001A33));
}

TEST_F(ColorPalette, SelectionColoursAreMadeOnceAndKept) {
  // Available without computing the palette first, and a second call must return an equal
  // reference, not a newly made colour.
  auto active = OZColorExtensions::selectionHighlightColor();
  EXPECT_EQ(active, OZColorExtensions::selectionHighlightColor());
  // These components are compared as plain doubles, without the rounding to float that the hex
  // colours go through.
  EXPECT_EQ(active->components(), (pf::Color::Components{0.278477, 0.467857, 0.810941, 1.0}));
  // The interior colours are translucent, alpha 0.8, while the outline colours are opaque.
  EXPECT_EQ(OZColorExtensions::selectionHighlightInteriorColor()->alphaComponent(), 0.8);
  EXPECT_EQ(OZColorExtensions::disabledSelectionHighlightColor()->components(),
            (pf::Color::Components{0.46682, 0.46682, 0.46682, 1.0}));
  EXPECT_EQ(OZColorExtensions::disabledSelectionHighlightInteriorColor()->components(),
            (pf::Color::Components{0.827376, 0.827376, 0.827376, 0.8}));
}

}  // namespace
