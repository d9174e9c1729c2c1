#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/Common/CStyledString.h"

// A formatted copy of a paper: its citation groups replaced by their formatted text and its
// bibliography after its text, of the paper's own kind. An RTF paper is written again from
// its styled text; an OpenDocument text or a .docx keeps every part of its package and all of
// its document but the text replaced, which takes the formatting of the text it replaces, and
// the bibliography's paragraphs added at the document's end.
namespace Papers {

// What replaces a stretch of the paper's text (as ReadPaperText gives it).
struct PaperReplacement {
  std::size_t start = 0;
  std::size_t length = 0;
  CStyledString text;
};

// Writes the copy at output (through a temporary file beside it); false, and why, when the
// paper cannot be read or the copy written; nothing is left at output then. Replacements are
// in the text's order and do not overlap.
bool WriteFormattedPaper(const std::filesystem::path& paper, const std::filesystem::path& output,
                         const std::vector<PaperReplacement>& replacements,
                         const std::vector<CStyledString>& bibliography, std::string& why);

// Styled text as an RTF document: fonts, bold, italic, underline, small capitals,
// superscript and subscript; characters beyond ASCII as "\u" commands, other control
// characters as "\'" bytes; a carriage return ends a paragraph, a line feed is a line break.
// ReadRtf reads it back to the same characters.
std::string StyledTextAsRtf(const CStyledString& text);

}  // namespace Papers
