/*
 * Converts text, styles and font settings between the add-in's wide and styled strings and the
 * window layer's UTF-16 and attributed strings, and fills the font controls. Styled text is
 * rebuilt run by run in both directions, relative to a base font. For editing, attributes are read
 * into a record that marks mixed values; the record is then applied run by run, so that what it
 * leaves unset keeps each run's own value. Nothing is remembered between calls.
 */
#include "wordaddin/dialogs/StyledTextConversion.h"

#include <algorithm>
#include <string>

#include "mfc/CAddinStringTable.h"
#include "pf/Runtime.h"
#include "pf/TextConversion.h"
#include "pf/ui/Color.h"
#include "pf/ui/FontManager.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/PopUpButton.h"
#include "pf/ui/TextView.h"
#include "wordaddin/dialogs/DialogControls.h"

namespace CocoaDialogs {

namespace {

// UTF-16 units of one wide character.
std::size_t StyledUnitsOf(wchar_t c) {
  return static_cast<std::uint32_t>(c) > 0xFFFF ? 2 : 1;
}

std::string StyledFamilyOf(const CStyleRunElement& run) {
  return pf::wideToUtf8Replacing(run.FontName());
}

pf::Ref<pf::Font> StyledFontOf(const pf::AttributedString::Attributes& attributes) {
  auto it = attributes.find(pf::FontAttributeName);
  return it == attributes.end() ? nullptr : it->second.objectAs<pf::Font>();
}

// Reads a number stored either as an integer or as a real, since underline is written both ways
// here: as the integer 1 for styled strings and as 1.0 or 0.0 for text records. A missing
// attribute reads as 0, which means off or on the baseline.
long long StyledIntegerOf(const pf::AttributedString::Attributes& attributes, const char* name) {
  auto it = attributes.find(name);
  if (it == attributes.end()) return 0;
  if (it->second.isReal()) return static_cast<long long>(it->second.realValue());
  return it->second.integerValue(0);
}

}  // namespace

pf::String ToNSString(const wchar_t* text) {
  return text ? ToNSString(std::wstring(text)) : pf::String();
}

pf::String ToNSString(const std::wstring& text) {
  return pf::String(pf::wideToUtf16Replacing(text));
}

pf::String ToNSString(const CString& text) {
  return pf::String(pf::wideToUtf16Replacing(text.View()));
}

CString ToMFCString(const pf::String& text) {
  return CString(std::wstring_view(pf::utf16ToWideReplacing(text.units())));
}

CString ToMFCString(const pf::String* text) {
  return text ? ToMFCString(*text) : CString();
}

pf::String NSLoadString(std::string_view key, std::string_view fallback) {
  std::wstring text;
  if (CAddinStringTable::Find(key, &text)) return ToNSString(text);
  return pf::String(pf::utf8ToUtf16Replacing(fallback.empty() ? key : fallback));
}

pf::String NSLoadString(unsigned id, std::string_view fallback) {
  return NSLoadString(std::to_string(id), fallback);
}

// Walks the runs in order with two positions, one in wide characters and one in UTF-16 units. For
// the text a, U+1F600, b with runs of length 2 and 1, the ranges are {0, 3} and {3, 1}. Text past
// the last run gets no attributes.
pf::Ref<pf::AttributedString> attributedStringFromStyledString(const CStyledString& styled,
                                                               const pf::Ref<pf::Font>& base) {
  auto out = pf::make<pf::AttributedString>(ToNSString(styled.text));
  if (styled.text.empty()) return out;
  const std::string baseFamily = base ? base->familyName() : std::string();
  const double baseSize = base ? base->pointSize() : pf::Font::systemFontSize();
  const pf::FontManager& fonts = pf::FontManager::shared();
  std::size_t character = 0, unit = 0;
  for (int i = 0; i < styled.runs.GetSize(); ++i) {
    const CStyleRunElement& run = styled.runs[i];
    // A run counts characters; the attributed text counts UTF-16 units.
    std::size_t units = 0;
    // The size check covers runs whose lengths add up to more than the text: such a run is cut
    // short, and one left with no units is skipped below.
    for (int k = 0; k < run.length && character < styled.text.size(); ++k)
      units += StyledUnitsOf(styled.text[character++]);
    const pf::Range range{unit, units};
    unit += units;
    if (units == 0) continue;
    const std::string family = run.FontName().empty() ? baseFamily : StyledFamilyOf(run);
    const double size = run.size == 0 ? baseSize : run.size;
    // Without a match the run still gets its colour, underline and script, but no bold or italic,
    // which exist only as traits of a font.
    if (pf::Ref<pf::Font> font = pf::Font::fontWithName(family, size)) {
      if (run.face & kStyleBold) font = fonts.convertFont_toHaveTrait(font, pf::BoldFontMask);
      if (run.face & kStyleItalic) font = fonts.convertFont_toHaveTrait(font, pf::ItalicFontMask);
      out->addAttribute(pf::FontAttributeName, pf::Value(font), range);
    } else {
      pf::Runtime::current().log("Unmatched font in attributedStringFromStyledString: " + family);
    }
    out->addAttribute(pf::ForegroundColorAttributeName, pf::Value(pf::Color::textColor()), range);
    if (run.face & kStyleUnderline)
      out->addAttribute(pf::UnderlineStyleAttributeName, pf::Value(1), range);
    if (run.face & kStyleSuperscript)
      out->addAttribute(pf::SuperscriptAttributeName, pf::Value(1), range);
    if (run.face & kStyleSubscript)
      out->addAttribute(pf::SuperscriptAttributeName, pf::Value(-1), range);
  }
  return out;
}

// Turns each stretch of equal attributes into one run. Without a base font the base family is
// empty and the base size 0, so a font's own family and size are recorded.
CStyledString styledStringFromAttributedString(const pf::AttributedString& text,
                                               const pf::Ref<pf::Font>& base) {
  CStyledString out;
  const std::string baseFamily = base ? base->familyName() : std::string();
  const float baseSize = base ? static_cast<float>(base->pointSize()) : 0;
  const std::u16string& units = text.string().units();
  for (std::size_t at = 0; at < units.size();) {
    pf::Range effective;
    const pf::AttributedString::Attributes& attributes = text.attributesAt(at, &effective);
    // At least one unit is consumed, so the loop ends even if the effective range were empty; the
    // upper limit keeps the piece inside the text.
    const std::size_t end = std::max(at + 1, std::min(units.size(), effective.end()));
    const std::wstring piece =
        pf::utf16ToWideReplacing(std::u16string_view(units).substr(at, end - at));
    CStyleRunElement run;
    run.length = static_cast<std::int32_t>(piece.size());
    if (pf::Ref<pf::Font> font = StyledFontOf(attributes)) {
      if (font->familyName() != baseFamily)
        run.SetFontName(pf::utf8ToWideReplacing(font->familyName()));
      if (static_cast<float>(font->pointSize()) != baseSize)
        run.size = static_cast<std::uint16_t>(font->pointSize());
      const unsigned traits = pf::FontManager::shared().traitsOfFont(*font);
      if (traits & pf::BoldFontMask) run.face |= kStyleBold;
      if (traits & pf::ItalicFontMask) run.face |= kStyleItalic;
    }
    if (StyledIntegerOf(attributes, pf::UnderlineStyleAttributeName) != 0)
      run.face |= kStyleUnderline;
    const long long script = StyledIntegerOf(attributes, pf::SuperscriptAttributeName);
    // Only the sign survives: level 2 becomes plain superscript, since a run has one flag for each
    // direction.
    if (script >= 1) run.face |= kStyleSuperscript;
    if (script < 0) run.face |= kStyleSubscript;
    if (!piece.empty()) out.AddStyledText(piece.c_str(), static_cast<int>(piece.size()), run);
    at = end;
  }
  return out;
}

// Family A, size 12, bold 1 merged with A, 14, 0 gives A, 0, -1. Merging a further record of size
// 14 leaves the size at 0, because a mixed value is not compared again.
TextAttributes& TextAttributes::operator|=(const TextAttributes& other) {
  if (fontFamily && fontFamily != other.fontFamily) fontFamily.reset();
  if (fontSize != 0 && fontSize != other.fontSize) fontSize = 0;
  for (auto [mine, theirs] : {std::pair{&bold, other.bold}, std::pair{&italic, other.italic},
                              std::pair{&underline, other.underline}})
    if (*mine != -1 && *mine != theirs) *mine = -1;
  return *this;
}

// Each conversion starts from the previous one's result, so the changes add up. A default record
// is not neutral: its bold and italic are 0, which removes those traits; only -1 leaves them
// alone. A null font comes back null.
pf::Ref<pf::Font> fontForTextAttributes(const pf::Ref<pf::Font>& font, const TextAttributes& a) {
  if (!font) return font;
  const pf::FontManager& fonts = pf::FontManager::shared();
  pf::Ref<pf::Font> out = font;
  if (a.fontFamily) out = fonts.convertFont_toFamily(out, *a.fontFamily);
  if (a.fontSize != 0) out = fonts.convertFont_toSize(out, a.fontSize);
  if (a.bold != -1)
    out = a.bold ? fonts.convertFont_toHaveTrait(out, pf::BoldFontMask)
                 : fonts.convertFont_toNotHaveTrait(out, pf::BoldFontMask);
  if (a.italic != -1)
    out = a.italic ? fonts.convertFont_toHaveTrait(out, pf::ItalicFontMask)
                   : fonts.convertFont_toNotHaveTrait(out, pf::ItalicFontMask);
  return out;
}

TextAttributes textAttributes(const pf::AttributedString::Attributes& attributes) {
  TextAttributes a;
  if (pf::Ref<pf::Font> font = StyledFontOf(attributes)) {
    a.fontFamily = font->familyName();
    a.fontSize = static_cast<float>(font->pointSize());
    const unsigned traits = pf::FontManager::shared().traitsOfFont(*font);
    a.bold = (traits & pf::BoldFontMask) ? 1 : 0;
    a.italic = (traits & pf::ItalicFontMask) ? 1 : 0;
  }
  a.underline = StyledIntegerOf(attributes, pf::UnderlineStyleAttributeName) != 0 ? 1 : 0;
  return a;
}

// Writes only the font and underline keys; whatever else into holds stays. With no font in base
// there is nothing to convert, so no font is stored even if the record names a family.
void setTextAttributes_baseOnAttributes(pf::AttributedString::Attributes& into,
                                        const TextAttributes& a,
                                        const pf::AttributedString::Attributes& base) {
  if (pf::Ref<pf::Font> font = fontForTextAttributes(StyledFontOf(base), a))
    into[pf::FontAttributeName] = pf::Value(font);
  if (a.underline != -1) into[pf::UnderlineStyleAttributeName] = pf::Value(a.underline ? 1.0 : 0.0);
}

void setTextAttributes_forRange_attributesAtRange(pf::AttributedString& text,
                                                  const TextAttributes& a, pf::Range range,
                                                  const pf::AttributedString::Attributes& at) {
  pf::AttributedString::Attributes changed;
  setTextAttributes_baseOnAttributes(changed, a, at);
  if (!changed.empty() && range.length > 0) text.addAttributes(changed, range);
}

TextAttributes textAttributes(const pf::TextView& view) {
  const pf::Range selection = view.selectedRange();
  const pf::AttributedString& storage = view.textStorage();
  if (selection.length == 0 || storage.length() == 0)
    return textAttributes(view.typingAttributes());
  TextAttributes out;
  bool first = true;
  for (std::size_t at = selection.location; at < selection.end() && at < storage.length();) {
    pf::Range run;
    const TextAttributes here = textAttributes(storage.attributesAt(at, &run));
    // The first run is copied: merged into the default record, its family would stay absent and
    // its size 0, and uniform text would read as mixed.
    if (first)
      out = here;
    else
      out |= here;
    first = false;
    at = std::max(at + 1, run.end());
  }
  return out;
}

// Changes a selection run by run, so that a record with only bold set keeps each run's own family
// and size. With a selection from 5 to 10 and a run ending at 8, the pieces are {5, 3} and {8, 2}.
// An empty selection changes just the typing attributes.
void setTextAttributes(pf::TextView& view, const TextAttributes& a) {
  const pf::Range selection = view.selectedRange();
  pf::AttributedString& storage = view.textStorage();
  if (selection.length == 0) {
    pf::AttributedString::Attributes typing;
    setTextAttributes_baseOnAttributes(typing, a, view.typingAttributes());
    view.setTypingAttributes(typing);
    return;
  }
  storage.beginEditing();
  for (std::size_t at = selection.location; at < selection.end() && at < storage.length();) {
    pf::Range run;
    // A copy, since the storage is modified while these attributes are still in use.
    const pf::AttributedString::Attributes attributes = storage.attributesAt(at, &run);
    const std::size_t end = std::min(selection.end(), std::max(at + 1, run.end()));
    setTextAttributes_forRange_attributesAtRange(storage, a, pf::Range{at, end - at}, attributes);
    at = end;
  }
  storage.endEditing();
  view.didChangeText();
}

void InitFontPopUpButton(pf::PopUpButton& popup, const std::optional<std::string>& family) {
  popup.removeAllItems();
  if (!family) popup.addItemWithTitle(NSLoadString("MixedFonts", "Mixed Fonts"));
  for (const std::string& name : pf::FontManager::shared().availableFontFamilies())
    popup.addItemWithTitle(pf::String(pf::utf8ToUtf16Replacing(name)));
  if (!family) {
    popup.selectItemAtIndex(0);
    return;
  }
  // Clears the selection first, so that a family missing from the list shows as none and not as an
  // item selected earlier.
  popup.selectItemAtIndex(-1);
  (void)popup.selectItemWithTitle(pf::String(pf::utf8ToUtf16Replacing(*family)));
}

void InitFontSizesComboBox(ComboBox& box, float size) {
  box.removeAllItems();
  for (int s : nSelectableFontSizes)
    box.addItemWithObjectValue(pf::Value(s));
  if (size != 0) {
    // The search uses the whole part only, so 10.5 finds 10, and the comparison as float then
    // rejects it. A size that is not offered, such as 13, selects no entry but is still shown as
    // the box's value.
    const auto* it = std::find(std::begin(nSelectableFontSizes), std::end(nSelectableFontSizes),
                               static_cast<int>(size));
    if (it != std::end(nSelectableFontSizes) && static_cast<float>(*it) == size)
      box.selectItemAtIndex(static_cast<long>(it - std::begin(nSelectableFontSizes)));
    box.setObjectValue(pf::Value(static_cast<int>(size)));
  }
  box.setNumberOfVisibleItems(16);
}

}  // namespace CocoaDialogs
