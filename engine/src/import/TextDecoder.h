#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/src/storage/Status.h"

namespace OZ::Import {

// Turns the bytes of a file to import into text. A byte-order mark wins over any
// choice; otherwise the translation the user chose names the encoding, and "No
// Translation" reads UTF-8 when the bytes are valid UTF-8 and Windows Latin 1
// otherwise. Line ends are left as they are.
class TextDecoder {
 public:
  static constexpr const wchar_t* kNoTranslation = L"No Translation";

  // The translations offered, "No Translation" first.
  static const std::vector<std::wstring>& translations();
  // The translation of a Windows code page number (65001, 1200, 1252, 28591, 10000);
  // "No Translation" for any other.
  static std::wstring translationForCodePage(int codePage);

  // Fails only for a translation it does not know, or for UTF-16 of an odd length.
  static Store::Status decode(std::string_view bytes, std::wstring_view translation,
                              std::wstring& out);
};

}  // namespace OZ::Import
