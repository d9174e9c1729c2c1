#pragma once

#include <string>
#include <string_view>

namespace OZ::Import {

// LaTeX as BibTeX files write it, turned into plain Unicode text: accents
// (\"o, {\'e}, \c{c}, \v s), special letters (\ss, \o, \aa, \l), escaped
// characters (\&, \%), dashes, ties, quotes, font commands (their text kept),
// simple math ($\alpha$) and the braces that protect case.
class LatexText {
 public:
  static std::wstring toUnicode(std::wstring_view latex);
};

}  // namespace OZ::Import
