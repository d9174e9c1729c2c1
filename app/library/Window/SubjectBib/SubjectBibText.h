#pragma once

#include <string>
#include <string_view>

#include "foundation/Common/TextRule.h"
#include "pf/String.h"
#include "pf/TextConversion.h"

// The subject bibliography's wide texts (settings, terms) as the window shows them, by the
// replacing rule.
inline pf::String SubjectBibText(std::wstring_view wide) {
  std::string utf8;
  pf::appendUtf8Replacing(utf8, wide);
  return Common::PlatformText(utf8);
}
