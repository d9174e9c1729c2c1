#pragma once

#include "foundation/Common/CStyledString.h"

// One paragraph of formatted output: its styled text (a carriage return at the end when the
// formatter ended it) and whether it hangs (every line but the first indented).
struct FormattedParagraph {
  CStyledString text;
  bool hanging = false;
};
