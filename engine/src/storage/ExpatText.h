#pragma once

#include <expat.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "pf/TextConversion.h"

namespace OZ::Store {

// Expat hands out UTF-8 or UTF-16 depending on how it was built; the store works in
// UTF-8. Malformed UTF-16 becomes U+FFFD.
inline std::string fromXml(const XML_Char* s, std::size_t n) {
  if constexpr (sizeof(XML_Char) == 1) {
    return std::string(reinterpret_cast<const char*>(s), n);
  } else {
    return pf::utf16ToUtf8Replacing(std::u16string_view(reinterpret_cast<const char16_t*>(s), n));
  }
}

// The same for a NUL-terminated text; null gives "".
inline std::string fromXml(const XML_Char* s) {
  if (!s) return {};
  std::size_t n = 0;
  while (s[n])
    ++n;
  return fromXml(s, n);
}

}  // namespace OZ::Store
