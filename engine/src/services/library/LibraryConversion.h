#pragma once

#include <cstdint>
#include <filesystem>

#include "HVServices/Types.h"
#include "engine/src/storage/Status.h"

namespace HVServices {
class IProgress;
}

namespace OZ::Convert {

// The format generation of a library file: an older generation when the file
// is one, else what the store says of its own libraries.
Store::Status libraryState(const std::filesystem::path& path, bool& classified,
                           std::int32_t& generation);

// Extension 102's conversion: reads the library at `source` (UTF-8, or
// Windows-1252 when not valid UTF-8) and writes it in the current format at
// `destination`, reporting through `progress` (may be null). 0 on success;
// a library in the current format answers 23014, a destination that exists
// 23044, a cancel 23047.
HVServices::HVResult ConvertLibraryFile(const char* source, const char* destination,
                                        HVServices::IProgress* progress, std::int32_t options);

}  // namespace OZ::Convert
