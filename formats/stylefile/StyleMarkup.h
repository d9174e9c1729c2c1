#pragma once

#include <string>
#include <string_view>

#include "foundation/Common/CStyledString.h"

// Styled text as plain text with style marks, for dumps and for writing styles in code:
// "{b}", "{i}", "{u}", "{sc}", "{sup}" and "{sub}" switch a face bit on, "{/b}" ... off;
// "{{" is a brace. Runs with a font or a size show as "{font=NAME size=N}" ... "{/font}".
namespace Ovalith::StyleMarkup {

// Face marks only; any other brace text is kept as it stands.
CStyledString Parse(std::wstring_view markup);
std::wstring Format(const CStyledString& text);

}  // namespace Ovalith::StyleMarkup
