#pragma once

#include "foundation/Common/CStyledString.h"
#include "pf/Ref.h"
#include "pf/ui/AttributedString.h"
#include "pf/ui/Font.h"

// The application's own attribute of attributed text: a number, 1 for small caps.
inline constexpr const char* OZSmallCapsAttributeName = "Refloom.AllcapsAttribute";

// Field values and formatted results as the window side shows and edits them. A run's
// size of 0 is the base font's size and an empty font name the base font; the base font
// is the caller's, or "Helvetica Neue" at the display size when none is given.

// Attributed text of a styled string; null when the text cannot be made (a value that is
// no Unicode character). Runs reaching past the text's end are cut at it.
pf::Ref<pf::AttributedString> attributedStringFromStyledString(const CStyledString& styled,
                                                               const pf::Ref<pf::Font>& baseFont);
// A styled string from attributed text, one run per stretch of equal attributes (runs
// that only differ in what a styled string cannot hold become one).
CStyledString styledStringFromAttributedString(const pf::AttributedString* text,
                                               const pf::Ref<pf::Font>& baseFont);
// Sets a run's style bits, size and font name from one attribute dictionary; its length,
// character set and other style bits stay.
void AttributesToSE(const pf::AttributedString::Attributes& attributes, CStyleRunElement& run,
                    const pf::Ref<pf::Font>& baseFont);
// Line breaks become carriage returns; a carriage return and line feed become one.
void changeNtoR(pf::AttributedString& text);
// Each carriage return (the formatter's end of a paragraph) becomes a line break, which the
// text views break lines at.
void changeRtoN(pf::AttributedString& text);
