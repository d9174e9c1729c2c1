#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace OZ::Import {

// LaTeX as BibTeX files write it, turned into plain Unicode text: accents
// (\"o, {\'e}, \c{c}, \v s), special letters (\ss, \o, \aa, \l), escaped
// characters (\&, \%), dashes, ties, quotes, font commands (their text kept),
// simple math ($\alpha$) and the braces that protect case. What \noopsort{...} holds
// only sorts the entry and is not printed.
class LatexText {
 public:
  static std::wstring toUnicode(std::wstring_view latex);

  // The text with what its markup says of each character.
  struct Marked {
    std::wstring text;
    // Stands in braces, which protect its case: "{NATO}", "{\'E}tude", a command's argument
    // as "\emph{Darwin}". Empty when nothing is.
    std::vector<bool> kept;
    // Its look, in Store::StyleRun's style bits (bold 0x01, italic 0x02, small caps 0x08), as
    // \emph{...}, \textit, \textbf, \textsc and {\em ...}, {\it ...}, {\bf ...}, {\sc ...}
    // set it. Empty when all is plain.
    std::vector<std::uint16_t> faces;
  };
  static Marked toMarked(std::wstring_view latex);
};

}  // namespace OZ::Import
