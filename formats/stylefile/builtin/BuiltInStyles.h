#pragma once

#include <string>
#include <vector>

#include "formats/stylefile/BibStyleRec.h"

// The output styles delivered with the application, made here from the rules of each
// manual, in the formatter's terms (docs/formatter). The files under resources/Styles are
// what MakeBuiltInStyles writes; a test keeps them equal.
namespace Ovalith::BuiltInStyles {

struct NamedStyle {
  std::wstring name;  // the file name without ".ozs"
  BibStyleRec style;  // as a reader finds it: derived members included
};

std::vector<NamedStyle> MakeBuiltInStyles();
// The style a new style starts from ("OZDefaultStyle.ozs").
BibStyleRec MakeDefaultStyle();
// The layout of the reference panel's summary ("Summary Display.ozs", beside the default
// style, out of the styles' folder: no list of output styles offers it).
inline constexpr const wchar_t* kSummaryLayoutName = L"Summary Display";
BibStyleRec MakeSummaryLayout();

}  // namespace Ovalith::BuiltInStyles
