#pragma once

#include <filesystem>

namespace apptest {

// Loads the real engine from the build's resource folder with the application's
// preferences service, once per process. True when it is loaded.
bool LoadRealEngine();
// A new, empty library at path, made through the engine and closed again; false when it
// failed.
bool MakeLibrary(const std::filesystem::path& path);

}  // namespace apptest
