#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "pf/Object.h"
#include "pf/Ref.h"
#include "pf/String.h"
#include "pf/Weak.h"
#include "pf/ui/Geometry.h"
#include "pf/ui/GlyphGenerator.h"
#include "pf/ui/Range.h"

namespace pf {

class AttributedString;
class GraphicsContext;
class TextView;

// The glyphs a text view shows and where they are. The glyphs come from the glyph
// generator (replaceable) and are made again after any change of the text or its
// attributes. Rectangles are in the text container's coordinates: from the container's
// top left, inside the view's text container inset; glyph x positions start after the
// line-fragment padding. The display draws a text view through drawGlyphsForGlyphRange_atPoint,
// so a subclass may draw over the glyphs.
class LayoutManager : public Object, public GlyphStorage {
 public:
  LayoutManager();
  ~LayoutManager() override;

  // The text view laid out for (TextView::replaceLayoutManager sets it); null for none.
  TextView* textView() const { return textView_.get(); }
  void setTextView(TextView* view);

  GlyphGenerator& glyphGenerator() const { return *generator_; }
  void setGlyphGenerator(Ref<GlyphGenerator> generator);

  // GlyphStorage: the view's text (an empty text without a view); glyphs from the generator.
  const AttributedString& attributedString() const override;
  void insertGlyphs_length_forStartingGlyphAtIndex_characterIndex(
      const Glyph* glyphs, std::size_t length, std::size_t glyphIndex,
      std::size_t characterIndex) override;
  void setIntAttribute_value_forGlyphAtIndex(int attribute, int value,
                                             std::size_t glyphIndex) override;
  unsigned layoutOptions() const override { return 0; }

  std::size_t numberOfGlyphs() const;
  Glyph glyphAtIndex(std::size_t glyphIndex) const;
  std::size_t characterIndexForGlyphAtIndex(std::size_t glyphIndex) const;
  int intAttribute_forGlyphAtIndex(int attribute, std::size_t glyphIndex) const;
  // The glyphs as text, one unit each: what the display lays out. When the glyphs do not
  // map one to one onto the characters, the characters themselves.
  String shownString() const;

  // Where glyphs are: the rectangle around a range of glyphs on one line, and the line
  // fragment (the container's width, one line high) of a glyph.
  Rect boundingRectForGlyphRange_inTextContainer(Range glyphRange) const;
  Rect lineFragmentRectForGlyphAtIndex(std::size_t glyphIndex) const;
  double textContainerWidth() const;
  double lineFragmentPadding() const;

  // Typesetter settings a cell may ask for; the text's own line height is kept when the
  // font's leading is not used.
  int typesetterBehavior() const { return typesetterBehavior_; }
  void setTypesetterBehavior(int behavior) { typesetterBehavior_ = behavior; }
  bool usesFontLeading() const { return usesFontLeading_; }
  void setUsesFontLeading(bool uses) { usesFontLeading_ = uses; }

  // Where glyph rectangles come from while the display draws: its own layout of the text,
  // so what is drawn over the glyphs lands on them. Otherwise the view's model layout.
  class Geometry {
   public:
    virtual ~Geometry() = default;
    virtual Rect glyphRect(std::size_t glyphIndex) const = 0;
    virtual Rect lineFragmentRect(std::size_t glyphIndex) const = 0;
  };
  // One drawing of the glyphs: the context drawn into (container coordinates), the
  // geometry, and what draws the glyphs themselves.
  struct Drawing {
    GraphicsContext& context;
    const Geometry* geometry = nullptr;
    std::function<void(Range glyphRange, Point origin)> drawGlyphs;
  };
  // A drawing in progress while it lives.
  class DrawingScope {
   public:
    DrawingScope(LayoutManager& manager, const Drawing& drawing);
    ~DrawingScope();
    DrawingScope(const DrawingScope&) = delete;
    DrawingScope& operator=(const DrawingScope&) = delete;

   private:
    LayoutManager& manager_;
    const Drawing* previous_;
  };
  // The context of the drawing in progress; null outside one.
  GraphicsContext* currentContext() const;

  // Draws the glyphs (what the drawing in progress does with them); nothing outside one.
  virtual void drawGlyphsForGlyphRange_atPoint(Range glyphRange, Point origin);

 private:
  // Makes the glyphs again when the text changed since they were made.
  void ensureGlyphs() const;

  Weak<TextView> textView_;
  Ref<GlyphGenerator> generator_;
  Ref<AttributedString> empty_;
  const Drawing* drawing_ = nullptr;
  int typesetterBehavior_ = 0;
  bool usesFontLeading_ = true;
  // The glyphs, their characters and null marks, and what they were made from.
  mutable std::vector<Glyph> glyphs_;
  mutable std::vector<std::size_t> characters_;
  mutable std::vector<std::uint8_t> nullGlyphs_;
  mutable const AttributedString* madeFrom_ = nullptr;
  mutable std::uint64_t madeAt_ = 0;
  mutable bool generating_ = false;
};

}  // namespace pf
