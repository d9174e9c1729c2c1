#include "app/core/Common/Search/XmlEscape.h"

#include "foundation/CPHelpers2.0/CStringZadedozod.h"

namespace Common {

bool ToUtf8(std::wstring_view wide, std::string& out) {
  using Ovalith::CP::CStringZadedozod;
  if (wide.empty()) {
    out.clear();
    return true;
  }
  return CStringZadedozod::checked_to_narrow(wide, Ovalith::CP::enc_utf8, 1252, out) ==
         Ovalith::CP::conversion_status::ok;
}

bool FromUtf8(std::string_view utf8, std::wstring& out) {
  using Ovalith::CP::CStringZadedozod;
  if (utf8.empty()) {
    out.clear();
    return true;
  }
  return CStringZadedozod::checked_to_wide(utf8, Ovalith::CP::enc_utf8, 1252, out) ==
         Ovalith::CP::conversion_status::ok;
}

}  // namespace Common
