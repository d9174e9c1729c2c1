/*
 * Converts between styled strings, which are characters plus runs of font name, size and style
 * bits, and attributed text. Both directions measure runs against a base font, so a caller going
 * there and back should pass the same one each way. Positions are counted in wide characters on
 * the styled side and in UTF-16 units on the attributed side. Two further functions swap
 * line-break characters in place.
 */
#include "app/core/Window/AttributedStyledText.h"

#include <algorithm>
#include <cwctype>
#include <string>
#include <vector>

#include "app/core/Window/DisplayFonts.h"
#include "foundation/Common/TextRule.h"
#include "pf/TextConversion.h"
#include "pf/ui/Color.h"
#include "pf/ui/FontManager.h"

namespace {

constexpr std::uint16_t kStyleBits = kStyleBold | kStyleItalic | kStyleUnderline | kStyleSmallCaps |
                                     kStyleSuperscript | kStyleSubscript;
// The largest size a valid run holds.
constexpr int kMaxRunSize = 255;

pf::Ref<pf::Font> baseOrDefault(const pf::Ref<pf::Font>& baseFont) {
  return baseFont ? baseFont : generalDisplayFont();
}

bool isSymbolName(std::wstring_view name) {
  static constexpr std::wstring_view kSymbol = L"symbol";
  if (name.size() != kSymbol.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i)
    if (std::towlower(static_cast<wint_t>(name[i])) != static_cast<wint_t>(kSymbol[i]))
      return false;
  return true;
}

// Falls back to the base font when the run names nothing usable. A run with only a size, say 18
// with an empty name, takes the base font's own name at 18 points.
pf::Ref<pf::Font> runFont(const CStyleRunElement& run, const pf::Ref<pf::Font>& base) {
  std::wstring_view name = run.FontName();
  if (!base) return base;
  if (name.empty() && run.size == 0) return base;
  if (isSymbolName(name)) return base;
  // A family name without a UTF-8 form names no font: the base font stays.
  const std::string family =
      name.empty() ? base->fontName() : pf::wideToUtf8(name).value_or(std::string());
  const double size = run.size == 0 ? base->pointSize() : run.size;
  pf::Ref<pf::Font> font = family.empty() ? nullptr : pf::Font::fontWithName(family, size);
  return font ? font : base;
}

// Traits are removed as well as added, so a bold base font does not make a run bold when its face
// lacks the bit.
pf::Ref<pf::Font> withTraits(pf::Ref<pf::Font> font, std::uint16_t face) {
  if (!font) return font;
  const pf::FontManager& fm = pf::FontManager::shared();
  font = (face & kStyleBold) ? fm.convertFont_toHaveTrait(font, pf::BoldFontMask)
                             : fm.convertFont_toNotHaveTrait(font, pf::BoldFontMask);
  font = (face & kStyleItalic) ? fm.convertFont_toHaveTrait(font, pf::ItalicFontMask)
                               : fm.convertFont_toNotHaveTrait(font, pf::ItalicFontMask);
  return font;
}

}  // namespace

pf::Ref<pf::AttributedString> attributedStringFromStyledString(const CStyledString& styled,
                                                               const pf::Ref<pf::Font>& baseFont) {
  std::optional<pf::String> text = pf::String::fromWide(styled.text);
  if (!text) return nullptr;
  auto result = pf::make<pf::AttributedString>(*text);
  pf::Ref<pf::Font> base = baseOrDefault(baseFont);
  pf::Ref<pf::Color> textColor = pf::Color::textColor();

  // Where each character starts in UTF-16 units.
  std::vector<std::size_t> unitStart(styled.text.size() + 1, 0);
  // Characters above 0xFFFF take two UTF-16 units. For 'a', U+1F600, 'b' the starts are 0, 1 and
  // 3, and the last entry, 4, is the total length.
  for (std::size_t i = 0; i < styled.text.size(); ++i)
    unitStart[i + 1] = unitStart[i] + (static_cast<std::uint32_t>(styled.text[i]) > 0xFFFF ? 2 : 1);

  std::size_t position = 0;  // in characters
  for (int r = 0; r < styled.runs.GetSize() && position < styled.text.size(); ++r) {
    const CStyleRunElement& run = styled.runs[r];
    if (run.length <= 0) continue;
    // A run of 10 at position 3 in a text of 5 ends at 5. Text after the last run gets no
    // attributes here.
    const std::size_t end =
        std::min(styled.text.size(), position + static_cast<std::size_t>(run.length));
    pf::AttributedString::Attributes attributes;
    pf::Ref<pf::Font> font = withTraits(runFont(run, base), run.face);
    if (font) attributes[pf::FontAttributeName] = pf::Value(font);
    if (textColor) attributes[pf::ForegroundColorAttributeName] = pf::Value(textColor);
    if (run.face & kStyleSmallCaps) attributes[OZSmallCapsAttributeName] = pf::Value(1);
    attributes[pf::UnderlineStyleAttributeName] = pf::Value((run.face & kStyleUnderline) ? 1 : 0);
    int superscript = (run.face & kStyleSuperscript) ? 1 : 0;
    // Subscript wins when a run has both bits.
    if (run.face & kStyleSubscript) superscript = -1;
    attributes[pf::SuperscriptAttributeName] = pf::Value(superscript);
    result->setAttributes(attributes,
                          pf::Range{unitStart[position], unitStart[end] - unitStart[position]});
    position = end;
  }
  return result;
}

// A missing attribute counts as off: without a font the run gets size 0, an empty name, and
// neither bold nor italic.
void AttributesToSE(const pf::AttributedString::Attributes& attributes, CStyleRunElement& run,
                    const pf::Ref<pf::Font>& baseFont) {
  auto find = [&](const char* key) -> const pf::Value* {
    auto it = attributes.find(key);
    return it == attributes.end() ? nullptr : &it->second;
  };
  pf::Ref<pf::Font> font;
  if (const pf::Value* v = find(pf::FontAttributeName)) font = v->objectAs<pf::Font>();
  const pf::Value* superscript = find(pf::SuperscriptAttributeName);
  const pf::Value* underline = find(pf::UnderlineStyleAttributeName);
  const pf::Value* smallCaps = find(OZSmallCapsAttributeName);

  pf::Ref<pf::Font> base = baseOrDefault(baseFont);

  int size = 0;
  if (font) {
    // Sizes are compared as whole numbers after truncation, so 12.7 over a base of 12 gives 0, the
    // base size. Over a base of 14 it gives 12, and 300 is stored as 255.
    const int runSize = static_cast<int>(static_cast<float>(font->pointSize()));
    const bool baseSize =
        base && static_cast<int>(static_cast<float>(base->pointSize())) == runSize;
    size = baseSize ? 0 : std::clamp(runSize, 0, kMaxRunSize);
  }
  run.size = static_cast<std::uint16_t>(size);

  // These bits are cleared first, since the tests below only set bits and a reused run would keep
  // old ones.
  std::uint16_t face = run.face & static_cast<std::uint16_t>(~kStyleBits);
  if (font) {
    const unsigned traits = pf::FontManager::shared().traitsOfFont(*font);
    if (traits & pf::BoldFontMask) face |= kStyleBold;
    if (traits & pf::ItalicFontMask) face |= kStyleItalic;
  }
  if (underline && underline->integerValue(0) > 0) face |= kStyleUnderline;
  const std::int64_t shift = superscript ? superscript->integerValue(0) : 0;
  if (shift > 0) face |= kStyleSuperscript;
  if (shift < 0) face |= kStyleSubscript;
  if (smallCaps && smallCaps->integerValue(0) == 1) face |= kStyleSmallCaps;
  run.face = face;

  std::wstring name;
  // Only families are compared, so a bold font of the base family still gives an empty name; the
  // face bits carry the difference.
  if (font && !(base && base->familyName() == font->familyName())) {
    name = Common::WideText(font->familyName());
  }
  run.SetFontName(name);
}

CStyledString styledStringFromAttributedString(const pf::AttributedString* text,
                                               const pf::Ref<pf::Font>& baseFont) {
  CStyledString result;
  if (!text) return result;
  const std::size_t length = text->length();
  std::size_t position = 0;
  while (position < length) {
    CStyleRunElement run;
    pf::Range range;
    const pf::AttributedString::Attributes& attributes = text->attributesAt(position, &range);
    // Moves on by at least one unit, so an empty range cannot stall the loop.
    const std::size_t end = std::max(range.end(), position + 1);
    std::wstring characters = Common::WideText(text->string().substring(position, end - position));
    AttributesToSE(attributes, run, baseFont);
    // Counted after conversion, because a character above 0xFFFF spans two units but is one wide
    // character.
    run.length = static_cast<std::int32_t>(characters.size());
    result.AddStyledText(characters.c_str(), static_cast<int>(characters.size()), run);
    position = end;
  }
  return result;
}

void changeNtoR(pf::AttributedString& text) {
  const std::u16string units = text.string().units();
  text.beginEditing();
  // Going backwards over a snapshot keeps the indices valid, as a deletion shifts only units
  // already handled. In "a\r\nb" the line feed at 2 is deleted, leaving "a\rb"; a lone one is
  // replaced.
  for (std::size_t i = units.size(); i-- > 0;) {
    if (units[i] != u'\n') continue;
    if (i > 0 && units[i - 1] == u'\r')
      text.deleteCharacters(pf::Range{i, 1});
    else
      text.replaceCharacters(pf::Range{i, 1}, pf::String(u"\r"));
  }
  text.endEditing();
}

void changeRtoN(pf::AttributedString& text) {
  const std::u16string units = text.string().units();
  text.beginEditing();
  // Each replacement is one unit for one, so the snapshot's indices stay right going forwards.
  for (std::size_t i = 0; i < units.size(); ++i)
    if (units[i] == u'\r') text.replaceCharacters(pf::Range{i, 1}, pf::String(u"\n"));
  text.endEditing();
}
