/*
 * Checks that fonts are looked up by face name in the catalogue, converted between the faces of a
 * family by the font manager, and measured by a metrics model that can be replaced. Each test
 * makes its own runtime first, and the shared manager and catalogue are used under it.
 */
#include <gtest/gtest.h>

#include <string>

#include "pf/test/TestRuntime.h"
#include "pf/ui/Font.h"
#include "pf/ui/FontCatalog.h"
#include "pf/ui/FontManager.h"

namespace {

TEST(FontTest, TraitConversionMovesBetweenTheFacesAFamilyHas) {
  pf::test::TestRuntime t;
  auto& fm = pf::FontManager::shared();
  struct Case {
    const char* name;
    const char* font;
    // Chooses the call: convertFont_toHaveTrait when true, convertFont_toNotHaveTrait when false.
    // Removing bold can thus be asked for in two ways, by having the unbold trait or by not having
    // the bold one.
    bool toHave;
    unsigned trait;
    const char* expected;
  };
  const Case cases[] = {
      {"bold", "Times", true, pf::BoldFontMask, "Times Bold"},
      {"italic on bold", "Times Bold", true, pf::ItalicFontMask, "Times Bold Italic"},
      {"unbold", "Times Bold Italic", true, pf::UnboldFontMask, "Times Italic"},
      {"unitalic", "Times Bold Italic", true, pf::UnitalicFontMask, "Times Bold"},
      {"not bold", "Helvetica Neue Bold", false, pf::BoldFontMask, "Helvetica Neue"},
      {"not italic of an upright font", "Helvetica Neue", false, pf::ItalicFontMask,
       "Helvetica Neue"},
      {"a face the family lacks: unchanged", "Lucida Grande Bold", true, pf::ItalicFontMask,
       "Lucida Grande Bold"},
      {"bold and italic at once", "Arial", true, pf::BoldFontMask | pf::ItalicFontMask,
       "Arial Bold Italic"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto f = pf::Font::fontWithName(c.font, 12);
    ASSERT_TRUE(f);
    auto g = c.toHave ? fm.convertFont_toHaveTrait(f, c.trait)
                      : fm.convertFont_toNotHaveTrait(f, c.trait);
    EXPECT_EQ(g->fontName(), c.expected);
    EXPECT_EQ(g->pointSize(), 12);
    // The same face is the same object.
    EXPECT_EQ(g, pf::Font::fontWithName(c.expected, 12));
  }
}

TEST(FontTest, NamesGiveAFontOnlyWhenTheCatalogueHasIt) {
  pf::test::TestRuntime t;
  EXPECT_EQ(pf::Font::fontWithName("Helvetica Neue", 0)->pointSize(), 12);  // default size
  EXPECT_TRUE(pf::Font::fontWithName("Lucida Grande Bold", 11)->isBold());
  // "Lucida Grande" has a bold face but no italic one, so the lookup gives null, where a trait
  // conversion would hand back the font it was given.
  EXPECT_FALSE(pf::Font::fontWithName("Lucida Grande Italic", 11));
  EXPECT_FALSE(pf::Font::fontWithName("No Such Family", 11));
  EXPECT_TRUE(pf::Font::fontWithName("Symbol", 14));
  EXPECT_EQ(pf::Font::systemFontOfSize(13)->familyName(), pf::FontCatalog::SystemFamily);
  EXPECT_TRUE(pf::Font::boldSystemFontOfSize(13)->isBold());
  pf::FontCatalog::shared().addFamily("Junicode", {0});
  EXPECT_TRUE(pf::Font::fontWithName("Junicode", 10));
}

TEST(FontTest, DefaultMetricsAreFixedProportionsOfTheSize) {
  pf::test::TestRuntime t;
  // At 12 points the ascender is 0.75 × 12 = 9, the descender -0.25 × 12 = -3 and the line height
  // 1.25 × 12 = 15, which is more than ascender and descender together.
  auto f = pf::Font::fontWithName("Helvetica Neue", 12);
  EXPECT_DOUBLE_EQ(f->ascender(), 9);
  EXPECT_DOUBLE_EQ(f->descender(), -3);
  EXPECT_DOUBLE_EQ(f->defaultLineHeight(), 15);
  // Six characters, a combining accent and a zero-width space: 6 × 6 points.
  EXPECT_DOUBLE_EQ(f->widthOfString(pf::String(u"Cafe\u0301 \U0001F600\u200B")), 36);

  // Gives each character the full point size, so "ab" at 12 points measures 24 instead of the
  // default 12. The font was made before the model was set, so widths must come from the current
  // model and not from the font's creation.
  struct Wide : pf::FontMetricsModel {
    double advance(const pf::Font& font, char32_t) const override { return font.pointSize(); }
  };
  pf::FontCatalog::shared().setMetricsModel(std::make_unique<Wide>());
  EXPECT_DOUBLE_EQ(f->widthOfString(pf::String(u"ab")), 24);
  // A null model brings the default proportions back.
  pf::FontCatalog::shared().setMetricsModel(nullptr);
  EXPECT_DOUBLE_EQ(f->widthOfString(pf::String(u"ab")), 12);
}

}  // namespace
