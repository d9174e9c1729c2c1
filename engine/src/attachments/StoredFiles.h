#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace ozcore {

// Copies files into a library's data folder: each stored file gets a folder
// of its own, "PDF/<n>/" ("Figures/<n>/" for a figure), made anew (never one that exists), and is
// written without following or replacing anything there.
class StoredFiles {
 public:
  // Stores a copy of `source` (or of `bytes` when source is empty) as `name`;
  // answers the link text "ozdata:<n>/<name>", empty on failure (nothing is
  // left behind then).
  static std::wstring Store(const std::filesystem::path& dataFolder,
                            const std::filesystem::path& source, std::string_view bytes,
                            const std::wstring& name);
  // Stores a copy of the figure `source` as `name` in a folder of its own,
  // "Figures/<n>/"; answers the figure's text "Figures/<n>/<name>", empty on
  // failure.
  static std::wstring StoreFigure(const std::filesystem::path& dataFolder,
                                  const std::filesystem::path& source, const std::wstring& name);
  // Copies a regular file to a new file (never replacing or following
  // anything there); nothing is left behind on failure.
  static bool CopyFile(const std::filesystem::path& from, const std::filesystem::path& to);
  // A link to a file where it lies: a file URL.
  static std::wstring FileLink(const std::filesystem::path& file);

 private:
  // "<n>/<name>" of the copy in a new folder under `kind`, empty on failure.
  static std::wstring StoreIn(const std::filesystem::path& dataFolder, const char* kind,
                              const std::filesystem::path& source, std::string_view bytes,
                              const std::wstring& name);
};

}  // namespace ozcore
