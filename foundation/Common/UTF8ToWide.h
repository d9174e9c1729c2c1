#pragma once

#include "foundation/CPHelpers2.0/CStringZadedozod.h"

namespace Common {

// Wide text from UTF-8; empty when the text is not valid UTF-8 (for display:
// stored data goes through CStringZadedozod::checked_to_wide).
class UTF8ToWide : public Ovalith::CP::CStringZadedozod {
 public:
  explicit UTF8ToWide(const char* text);
};

}  // namespace Common
