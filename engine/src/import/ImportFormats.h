#pragma once

#include <cstdint>
#include <string_view>

namespace OZ::Import {

// The kinds of file the importer knows by itself, and how it tells them apart.
class ImportFormats {
 public:
  // An import type (Refloom::ImportType) the file's first lines look like; 0 when none.
  static std::int32_t sniff(std::wstring_view text);
  // The filter that comes with the application for a tagged type; null for the others.
  static const wchar_t* shippedFilter(std::int32_t type);
  static bool isTagged(std::int32_t type);
};

}  // namespace OZ::Import
