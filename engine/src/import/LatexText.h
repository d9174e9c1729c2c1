#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace OZ::Import {

// LaTeX as BibTeX files write it, turned into plain Unicode text: accents
// (\"o, {\'e}, \c{c}, \v s), special letters (\ss, \o, \aa, \l), escaped
// characters (\&, \%), dashes, ties, quotes, font commands (their text kept),
// simple math ($\alpha$) and the braces that protect case.
class LatexText {
 public:
  static std::wstring toUnicode(std::wstring_view latex);
  // The same, noting which characters of the result stand in braces that protect their
  // case ("{NATO}", "{\'E}tude", not a command's argument as in "\emph{Darwin}"): one
  // flag a character, or none at all when nothing is protected.
  static std::wstring toUnicode(std::wstring_view latex, std::vector<bool>& protectedChars);
};

}  // namespace OZ::Import
