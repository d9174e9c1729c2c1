#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "engine/src/import/FilterDocument.h"
#include "engine/src/storage/Status.h"

namespace OZ::Import {

// The file format of import filters (".ozf") and connection files (".ozz"): UTF-8
// XML, root "filter" or "connection" with the attribute "format" (its version), one
// element per stored setting, named by FilterParamTable, its modifier in the
// attributes "index", "field" or "type" and "index". A setting whose id the table
// does not name is written as "param" with "id" and "modifier"; elements of a later
// format are kept and written back after the known ones. The writer's output
// depends only on the settings, so a file read and written again is the same
// byte for byte. Passwords are never written.
class FilterFile {
 public:
  // Type codes of the two kinds, kept in the file's attributes.
  static constexpr std::uint32_t kFilterTypeCode = 0x4F4C3273;      // 'OL2s'
  static constexpr std::uint32_t kConnectionTypeCode = 0x4F5A5A33;  // 'OZZ3'

  // What a file read may hold. A filter that comes with the application is some 20 KB
  // and holds a few hundred settings; a file past these is damaged or made to take
  // memory, and is refused whole. Rows are addressed by index up to kMaxIndex, so a list
  // read row by row up to its count ends soon.
  static constexpr std::size_t kMaxFileBytes = std::size_t{4} << 20;
  static constexpr std::size_t kMaxSettings = 100000;
  static constexpr int kMaxDepth = 32;
  static constexpr std::int32_t kMaxIndex = 0x7FFF;

  // Reads a file; its kind comes from the root element. `out` gets the path.
  static Store::Status read(const std::filesystem::path& path, FilterDocument& out);
  static Store::Status parse(std::string_view bytes, FilterDocument& out);
  static std::string write(const FilterDocument& document);
  // Writes the whole file at once (a failed write leaves the old one) and stamps its type.
  static Store::Status save(const FilterDocument& document, const std::filesystem::path& path);
};

}  // namespace OZ::Import
