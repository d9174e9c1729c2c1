#pragma once

#include <cstdint>
#include <filesystem>

#include "HVServices/Types.h"
#include "engine/src/storage/Status.h"

namespace HVServices {
class IProgress;
}

namespace OZ::Compressed {

// A compressed library is its data folder alone: the library itself travels
// inside it as "Snapshot/Library.ozk" (libraries of the older generations put
// theirs at the same place). Expanding one leaves an empty placeholder file
// at the library's path beside the extracted data folder; until the library
// is completed or converted, that placeholder stands for the carried library.
class ExpandedLibrary {
 public:
  // The carried library of the library at `path` when `path` is such a
  // placeholder (missing or empty) and its data folder carries one; else empty.
  static std::filesystem::path CarriedLibrary(const std::filesystem::path& path);

  // The format query: a placeholder answers for its carried library, any
  // other file for itself.
  static Store::Status LibraryState(const std::filesystem::path& path, bool& classified,
                                    std::int32_t& generation);

  // The conversion: a placeholder whose carried library is of an older
  // generation is converted from that library, with the placeholder's data
  // folder; the converted data folder does not keep the old carried library.
  // Any other source goes to the ordinary conversion.
  static HVServices::HVResult ConvertLibrary(const char* source, const char* destination,
                                             HVServices::IProgress* progress, std::int32_t options);
};

}  // namespace OZ::Compressed
