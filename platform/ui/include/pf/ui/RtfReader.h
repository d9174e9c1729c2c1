#pragma once

#include <string_view>

#include "pf/Ref.h"
#include "pf/ui/AttributedString.h"
#include "pf/ui/Font.h"

namespace pf {

// Reads RTF text as the word processors and the program's own writers make it: the font
// table, bold, italic, underline, superscript and subscript, the font size, paragraphs and
// line breaks (both "\n"), tabs, "\uN" with its stand-ins skipped, "\'hh" as code page
// 1252, the escaped "\{", "\}" and "\\", and the typographic symbols. Destinations that
// hold no text of the document (tables, pictures, headers, "\*" groups) are skipped and
// unknown words ignored. A font the table names and the catalogue lacks becomes the
// default font's family. Damaged input gives the text read up to the damage; groups nested
// deeper than a few hundred levels are skipped.
Ref<AttributedString> AttributedStringFromRtf(std::string_view rtf, const Ref<Font>& defaultFont);

}  // namespace pf
