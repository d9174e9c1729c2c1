#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "foundation/Common/CStyledString.h"

// Reads an RTF document into styled text: its characters with bold, italic, underline,
// small capitals, superscript and subscript, their sizes and fonts; a paragraph (or
// section, or page) ends with a carriage return, a line break is a line feed, a tab stays a
// tab. What is not body text (the font, colour
// and style tables, the information group, pictures, field instructions and every "\*"
// destination) is skipped. Characters come from "\u" commands and from "\'" bytes of the
// document's code page (1252, the only one our streams and the usual writers use).
//
// The text comes from outside (the pasteboard, another program), so it is read within
// bounds: nothing for text that is not RTF, for groups nested deeper than kMaxRtfDepth
// or for a document longer than kMaxRtfBytes; an unclosed group ends with the text.
inline constexpr std::size_t kMaxRtfBytes = std::size_t{64} << 20;
inline constexpr int kMaxRtfDepth = 200;

std::optional<CStyledString> ReadRtf(std::string_view rtf);
