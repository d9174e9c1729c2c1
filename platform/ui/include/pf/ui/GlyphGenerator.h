#pragma once

#include <cstddef>
#include <cstdint>

#include "pf/Object.h"

namespace pf {

class AttributedString;

// A glyph of the text system: the UTF-16 unit it shows. The display lays glyphs out with
// the text's fonts, so a glyph that differs from its character changes what is drawn.
using Glyph = std::uint32_t;

// Glyph attribute: a glyph that draws nothing of its own (value 1), as tabs and line
// ends, whose room the layout keeps.
constexpr int kGlyphAttributeNull = 0;

// What a glyph generator reads the characters from and puts the glyphs into.
class GlyphStorage {
 public:
  virtual ~GlyphStorage() = default;
  virtual const AttributedString& attributedString() const = 0;
  // Glyph k of glyphs goes at glyphIndex + k and shows the character at characterIndex + k.
  virtual void insertGlyphs_length_forStartingGlyphAtIndex_characterIndex(
      const Glyph* glyphs, std::size_t length, std::size_t glyphIndex,
      std::size_t characterIndex) = 0;
  virtual void setIntAttribute_value_forGlyphAtIndex(int attribute, int value,
                                                     std::size_t glyphIndex) = 0;
  virtual unsigned layoutOptions() const = 0;
};

// Makes the glyphs of characters: one glyph per UTF-16 unit, the unit itself, with
// control characters marked as drawing nothing. A subclass may generate through another
// storage (the characters it reads) while the glyphs still go to the real one.
class GlyphGenerator : public Object {
 public:
  // Generates the glyphs of count characters from *characterIndex on, inserting them at
  // *glyphIndex; both then point after what was generated.
  virtual void generateGlyphsForGlyphStorage_desiredNumberOfCharacters_glyphIndex_characterIndex(
      GlyphStorage& storage, std::size_t count, std::size_t* glyphIndex,
      std::size_t* characterIndex);
};

}  // namespace pf
