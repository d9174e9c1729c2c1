#pragma once

#include <map>
#include <memory>
#include <string>

#include "foundation/Common/CStyleRunElement.h"
#include "foundation/Common/CStyledString.h"
#include "pf/word/Field.h"
#include "pf/word/Font.h"
#include "pf/word/Range.h"
#include "pf/word/Style.h"

// Styled text into the word processor's ranges, and the small range and field functions
// that the document model and the commands share.
namespace WT {

// The word processor's fonts of one writing of styled text: runs with the same face bits,
// size and font name share one font.
class CFontMap {
 public:
  // The font of the run: a duplicate of the base font changed by the run's attributes.
  pf::word::Font GetFont(const CStyleRunElement& run, const pf::word::Font& base);
  std::size_t size() const { return fonts_.size(); }

 private:
  struct KeyLess {
    bool operator()(const CStyleRunElement& a, const CStyleRunElement& b) const;
  };
  std::map<CStyleRunElement, pf::word::Font, KeyLess> fonts_;
};

// Replaces the range's text by the styled string: the base font over the whole text, then
// one font per run that has attributes. A style, when given, is applied first.
void InsertStyledTextEx(const pf::word::RangePtr& range, const CStyledString& text,
                        const pf::word::Font& baseFont,
                        const std::shared_ptr<pf::word::Style>& style);
void InsertStyledText(const pf::word::RangePtr& range, const CStyledString& text,
                      const pf::word::Font& baseFont,
                      const std::shared_ptr<pf::word::Style>& style);
// With the font at the range's start and no style.
void InsertStyledText(const pf::word::RangePtr& range, const CStyledString& text);

// A detached copy of the font at the range's first position.
pf::word::Font GetFirstFont(const pf::word::RangePtr& range);
// Empties a range (a field result, a hyperlink's text).
void ClearDisplayText(const pf::word::RangePtr& range);
// Removes direct character formatting.
void ClearFormatting(const pf::word::RangePtr& range);
// The range's text; never null.
std::u16string GetSafeText(const pf::word::RangePtr& range);
// A new range over the whole field, its begin and end marks included.
pf::word::RangePtr MakeFieldRange(const pf::word::FieldPtr& field);

// The number of UTF-16 units of a wide text.
std::int32_t WordLength(std::wstring_view text);

}  // namespace WT
