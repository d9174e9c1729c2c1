/*
 * Makes one glyph for each UTF-16 unit, with the unit's own value, so a surrogate pair gives two
 * glyphs. The glyphs are inserted before control characters are marked null, because the storage
 * must already hold a glyph to mark it. Both indexes are read as starting points and left just
 * past what was generated.
 */
#include "pf/ui/GlyphGenerator.h"

#include <algorithm>
#include <vector>

#include "pf/ui/AttributedString.h"

namespace pf {

void GlyphGenerator::
    generateGlyphsForGlyphStorage_desiredNumberOfCharacters_glyphIndex_characterIndex(
        GlyphStorage& storage, std::size_t count, std::size_t* glyphIndex,
        std::size_t* characterIndex) {
  const std::u16string& units = storage.attributedString().string().units();
  // Clamping the start keeps the subtraction below from wrapping; a start past the end gives n =
  // 0.
  const std::size_t from = std::min(*characterIndex, units.size());
  const std::size_t n = std::min(count, units.size() - from);
  std::vector<Glyph> glyphs(units.begin() + std::ptrdiff_t(from),
                            units.begin() + std::ptrdiff_t(from + n));
  storage.insertGlyphs_length_forStartingGlyphAtIndex_characterIndex(glyphs.data(), n, *glyphIndex,
                                                                     from);
  for (std::size_t k = 0; k < n; ++k)
    if (glyphs[k] < 0x20 || glyphs[k] == 0x7F)
      storage.setIntAttribute_value_forGlyphAtIndex(kGlyphAttributeNull, 1, *glyphIndex + k);
  *glyphIndex += n;
  *characterIndex = from + n;
}

}  // namespace pf
