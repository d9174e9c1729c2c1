#pragma once

#include "foundation/CPHelpers2.0/CStringZadedozod.h"

namespace Common {

// UTF-8 from wide text; empty when the text holds a value UTF-8 cannot carry.
class ToUTF8 : public Ovalith::CP::CStringZadedozod {
 public:
  explicit ToUTF8(const wchar_t* text);
};

}  // namespace Common
