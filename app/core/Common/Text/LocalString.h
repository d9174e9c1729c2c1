#pragma once

#include <string>

#include "foundation/Common/TextRule.h"
#include "pf/String.h"

namespace Common {

// A localized string of the main table in the form its caller needs: LocalizedText (the
// one lookup, foundation/Common/TextRule.h, which says what a missing key reads as) and
// the text converted by the replacing rule. A null key reads as empty.
std::string LocalString(const char* key);
std::wstring wLocalString(const char* key);
pf::String localized(const char* key);

}  // namespace Common
