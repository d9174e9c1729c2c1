#include "pf/ui/LayoutManager.h"

#include <gtest/gtest.h>

#include <vector>

#include "pf/test/TestRuntime.h"
#include "pf/ui/AttributedString.h"
#include "pf/ui/Font.h"
#include "pf/ui/GlyphGenerator.h"
#include "pf/ui/TextView.h"

namespace {

// Shows every letter of a bold run as '*', or makes two glyphs of every character.
class StarGenerator : public pf::GlyphGenerator {
 public:
  bool twoPerCharacter = false;
  int runs = 0;
  void generateGlyphsForGlyphStorage_desiredNumberOfCharacters_glyphIndex_characterIndex(
      pf::GlyphStorage& storage, std::size_t count, std::size_t* glyphIndex,
      std::size_t* characterIndex) override {
    ++runs;
    const pf::AttributedString& text = storage.attributedString();
    for (std::size_t k = 0; k < count; ++k) {
      const std::size_t at = *characterIndex + k;
      pf::Glyph g = text.string().units()[at];
      if (text.attributeAt("bold", at).integerValue() != 0) g = u'*';
      for (int n = twoPerCharacter ? 2 : 1; n > 0; --n)
        storage.insertGlyphs_length_forStartingGlyphAtIndex_characterIndex(&g, 1, (*glyphIndex)++,
                                                                           at);
    }
    *characterIndex += count;
  }
};

// What a text view shows comes from its layout manager's glyph generator, made again after
// any change of the text or its attributes; glyph rectangles come from the view's layout.
TEST(LayoutManager, TheGlyphsShownAreTheGeneratorsAndFollowEveryChange) {
  pf::test::TestRuntime rt;
  auto view = pf::make<pf::TextView>(pf::Rect(0, 0, 40, 100));
  view->setTypingAttributes(
      {{pf::FontAttributeName, pf::Value(pf::Ref<pf::Object>(pf::Font::userFontOfSize(12)))}});
  view->setString(pf::String(u"ab\tcd"));
  // The platform's own generator: the characters, the tab drawing nothing of its own.
  pf::LayoutManager& plain = view->layoutManager();
  EXPECT_EQ(plain.shownString(), pf::String(u"ab\tcd"));
  EXPECT_EQ(plain.intAttribute_forGlyphAtIndex(pf::kGlyphAttributeNull, 2), 1);
  EXPECT_EQ(plain.intAttribute_forGlyphAtIndex(pf::kGlyphAttributeNull, 1), 0);

  auto manager = pf::make<pf::LayoutManager>();
  auto generator = pf::make<StarGenerator>();
  manager->setGlyphGenerator(generator);
  view->replaceLayoutManager(manager);
  EXPECT_EQ(&view->layoutManager(), manager.get());
  EXPECT_EQ(manager->shownString(), pf::String(u"ab\tcd"));
  EXPECT_EQ(manager->shownString(), pf::String(u"ab\tcd"));
  EXPECT_EQ(generator->runs, 1);
  view->textStorage().addAttribute("bold", pf::Value(std::int64_t(1)), pf::Range{3, 2});
  EXPECT_EQ(manager->shownString(), pf::String(u"ab\t**"));
  view->insertText(pf::String(u"x"));
  EXPECT_EQ(manager->shownString(), pf::String(u"ab\t**x"));
  EXPECT_EQ(view->string(), pf::String(u"ab\tcdx"));
  EXPECT_EQ(generator->runs, 3);

  // Glyphs that are not one per character: the display shows the characters.
  generator->twoPerCharacter = true;
  manager->setGlyphGenerator(generator);
  EXPECT_EQ(manager->numberOfGlyphs(), 12u);
  EXPECT_EQ(manager->characterIndexForGlyphAtIndex(7), 3u);
  EXPECT_EQ(manager->shownString(), view->string());

  // Rectangles in the container: glyphs 6 wide after 5 of padding, lines 15 high; the
  // room of a line (40 less twice the padding) holds five glyphs.
  generator->twoPerCharacter = false;
  manager->setGlyphGenerator(generator);
  view->setString(pf::String(u"abc defg"));
  EXPECT_EQ(manager->boundingRectForGlyphRange_inTextContainer(pf::Range{1, 2}),
            pf::Rect(11, 0, 12, 15));
  EXPECT_EQ(manager->boundingRectForGlyphRange_inTextContainer(pf::Range{5, 1}),
            pf::Rect(11, 15, 6, 15));
  EXPECT_EQ(manager->lineFragmentRectForGlyphAtIndex(6), pf::Rect(0, 15, 40, 15));
  EXPECT_EQ(manager->textContainerWidth(), 40);
  EXPECT_EQ(manager->lineFragmentPadding(), 5);
}

}  // namespace
