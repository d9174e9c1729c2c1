#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "foundation/Common/CStyledString.h"
#include "mfc/CString.h"
#include "pf/Ref.h"
#include "pf/String.h"
#include "pf/ui/AttributedString.h"
#include "pf/ui/Font.h"
#include "pf/ui/Range.h"

namespace pf {
class PopUpButton;
class TextView;
}  // namespace pf

// What every dialog of the add-in shares to show and edit its texts: the add-in keeps wide
// strings and styled strings (text with style runs), the window layer strings of UTF-16
// units and attributed strings.
namespace CocoaDialogs {

class ComboBox;

// Plain texts both ways; characters outside the basic plane become surrogate pairs and
// back. An absent string is empty.
pf::String ToNSString(const wchar_t* text);
pf::String ToNSString(const std::wstring& text);
pf::String ToNSString(const CString& text);
CString ToMFCString(const pf::String& text);
CString ToMFCString(const pf::String* text);

// A user-visible text of the add-in's string table: by its key (the English text, or a
// symbolic key) with an English default; a key missing from the table reads as the
// default, or as the key itself when the default is empty. By a numeric id, its decimal
// digits are the key.
pf::String NSLoadString(std::string_view key, std::string_view fallback = {});
pf::String NSLoadString(unsigned id, std::string_view fallback = {});

// A styled string as attributed text and back, relative to a base font: a run's empty font
// name is the base family and its size 0 the base size. Back again, only the families and
// sizes that differ from the base font are recorded. Bold, italic (by the fonts' traits),
// underline, superscript and subscript travel; every run gets the text colour.
pf::Ref<pf::AttributedString> attributedStringFromStyledString(const CStyledString& text,
                                                               const pf::Ref<pf::Font>& base);
CStyledString styledStringFromAttributedString(const pf::AttributedString& text,
                                               const pf::Ref<pf::Font>& base);

// The font attributes of a piece of text or of a selection: a family (absent: not set or
// mixed), a size (0: not set or mixed) and three states (1 on, 0 off, -1 mixed).
struct TextAttributes {
  std::optional<std::string> fontFamily;
  float fontSize = 0;
  int bold = 0;
  int italic = 0;
  int underline = 0;

  // Merges another's: what differs becomes mixed, and stays so.
  TextAttributes& operator|=(const TextAttributes& other);
};

// The font changed by the record: family and size where set, bold and italic where not
// mixed (underline is no concern of the font).
pf::Ref<pf::Font> fontForTextAttributes(const pf::Ref<pf::Font>& font, const TextAttributes& a);
// The record of a dictionary of text attributes (never mixed).
TextAttributes textAttributes(const pf::AttributedString::Attributes& attributes);
// Stores the record's font (the base's font changed by it) and underline (where not mixed).
void setTextAttributes_baseOnAttributes(pf::AttributedString::Attributes& into,
                                        const TextAttributes& a,
                                        const pf::AttributedString::Attributes& base);
// The same over a range of a text, from the attributes found there.
void setTextAttributes_forRange_attributesAtRange(pf::AttributedString& text,
                                                  const TextAttributes& a, pf::Range range,
                                                  const pf::AttributedString::Attributes& at);
// A text view's selection (its typing attributes when nothing is selected): read, and
// changed by a record.
TextAttributes textAttributes(const pf::TextView& view);
void setTextAttributes(pf::TextView& view, const TextAttributes& a);

// The sizes the font-size boxes offer.
inline constexpr int nSelectableFontSizes[] = {8,  9,  10, 11, 12, 14, 16, 18,
                                               20, 22, 24, 26, 28, 36, 48, 72};

// The font families, with "mixed fonts" first when no family is given; the family named
// is selected (none when missing).
void InitFontPopUpButton(pf::PopUpButton& popup, const std::optional<std::string>& family);
// The sizes, and the given one shown (none for 0, a mixed or unset size).
void InitFontSizesComboBox(ComboBox& box, float size);

}  // namespace CocoaDialogs
