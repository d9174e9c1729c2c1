#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "foundation/CPHelpers2.0/CPath.h"

// Expanding a compressed library (see CompressedLibrary.h): unpacked beside the
// archive, asking before anything is replaced, and converted in place when it
// carries a library of an older generation.

// Expands an archive into a library and answers whether one now exists at
// `library`. With the clash check a library or data folder of that name is
// replaced only when the user agrees.
[[nodiscard]] bool ExpandCompressedLibrary(const Ovalith::CP::v20::CPath& archive, bool checkClash,
                                           Ovalith::CP::v20::CPath& library);

// Dialogs and checks.
void PromptInvalidArchive(const Ovalith::CP::v20::CPath& archive);
[[nodiscard]] bool PromptExpandedLibrary(const Ovalith::CP::v20::CPath& folder,
                                         const std::wstring& name, Ovalith::CP::v20::CPath& path);
// Whether the library's folder is writable and has room for ten times the archive.
[[nodiscard]] bool PreFlightExpandedLibrary(const Ovalith::CP::v20::CPath& archive,
                                            const Ovalith::CP::v20::CPath& library);

// The free bytes of the file system that holds a folder (UTF-8 path), nothing
// when it cannot be told. Tests install their own; null restores the real one.
using FreeSpaceQuery = std::function<std::optional<std::uint64_t>(const std::string& folder)>;
FreeSpaceQuery SetFreeSpaceQuery(FreeSpaceQuery query);
