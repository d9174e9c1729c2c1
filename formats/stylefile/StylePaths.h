#pragma once

#include <filesystem>
#include <optional>
#include <string>

// Paths of style files: wide text in the style code, UTF-8 bytes on the file system.
namespace Ovalith::StylePaths {

std::filesystem::path FromWide(const std::wstring& path);
std::wstring ToWide(const std::filesystem::path& path);

// The built-in style folder: "Styles" in the application's own folder, else "Styles" in
// the resource folder when only that exists (a program run from the build folder), unless
// a test or tool chose another with SetBuiltInFolder (an empty path restores the default).
std::wstring BuiltInFolder();
void SetBuiltInFolder(const std::wstring& folder);
// The user's style folder, the preference "stylesFolder".
std::wstring UserFolder();

// A file's modification time in seconds since 2001-01-01; none when it cannot be read.
std::optional<double> ModificationTime(const std::filesystem::path& path);

}  // namespace Ovalith::StylePaths
