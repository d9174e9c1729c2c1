#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "foundation/CPHelpers2.0/CPath.h"

// Expanding a compressed library (see CompressedLibrary.h): unpacked and made
// a library (converted when it carries one of an older generation) in a working
// folder beside the archive, then moved into place whole, asking before
// anything is replaced.

// Expands an archive into a library and answers whether one now exists at
// `library`. With the clash check a library or data folder of that name is
// replaced only when the user agrees, and never while the library is open; what
// it replaces is moved aside under names that say so.
[[nodiscard]] bool ExpandCompressedLibrary(const Ovalith::CP::v20::CPath& archive, bool checkClash,
                                           Ovalith::CP::v20::CPath& library);

// What an expansion of the library at that place left when it was killed:
// finished when the library was whole, else cleared, without a word.
void FinishInterruptedExpansion(const Ovalith::CP::v20::CPath& library);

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
