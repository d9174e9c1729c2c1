#pragma once

#include <filesystem>
#include <string>

namespace Refloom {

// Makes a library at path (its data folder beside it) holding a few references, through
// the engine, which must be loaded. Refuses a path where something exists. Answers the
// number of references stored, or -1 with the reason in error.
int MakeSampleLibrary(const std::filesystem::path& path, std::string& error);

}  // namespace Refloom
