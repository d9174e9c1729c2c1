#pragma once

#include <vector>

#include "pf/String.h"

namespace Refloom {

// The receiver unchanged when its extension is `extension` (ignoring case); otherwise with
// one extension that matches an entry of `toRemove` (ignoring case) removed, and then
// `extension` appended.
pf::String stringByEnsuringPathExtension_extensionsToRemove(
    const pf::String& path, const pf::String& extension, const std::vector<pf::String>& toRemove);

// The last component's extension (without the dot; empty for none or a hidden file's name).
pf::String pathExtension(const pf::String& path);
pf::String stringByDeletingPathExtension(const pf::String& path);
pf::String lastPathComponent(const pf::String& path);
// Whether two extensions are equal ignoring case (ASCII letters).
bool sameExtension(const pf::String& a, const pf::String& b);

}  // namespace Refloom
