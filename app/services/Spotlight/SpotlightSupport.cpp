/*
 * Keeps a library's desktop search state as empty marker files, and the list of searchable
 * libraries as a text file with one folder per line. The wide and UTF-8 overloads convert their
 * argument to a path and meet in HasSupport and SetMarker, which find the folder through
 * SpotlightFolderPath. Nothing is cached, so each answer reflects the disk at that moment.
 * Clearing the full-info marker also turns off the other two answers, because both depend on it.
 */
#include "app/services/Spotlight/SpotlightSupport.h"

#include <fstream>
#include <set>
#include <system_error>
#include <vector>

#include "formats/requests/ProgramLink.h"
#include "pf/FileOps.h"
#include "pf/TextConversion.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kFolderName = "SpotLight";
constexpr const char* kFullInfo = ".full_info_spotlight";
constexpr const char* kSupport = ".support_spotlight";
constexpr const char* kSupportX = ".support_spotlightX";

fs::path PathOf(const std::wstring& wide) {
  return fs::path(pf::wideToUtf8Replacing(wide));
}

fs::path PathOf(std::string_view utf8) {
  return fs::path(std::string(utf8));
}

bool Exists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

bool HasSupport(const fs::path& dataFolder) {
  const fs::path folder = SpotlightFolderPath(dataFolder, false);
  return !folder.empty() && Exists(folder / kFullInfo);
}

// Clearing needs the full-info marker to be present, so when several markers are to go, that one
// must be cleared last; once it is gone, the calls for the others return without removing
// anything.
void SetMarker(const fs::path& dataFolder, const char* marker, bool on) {
  if (on) {
    const fs::path folder = SpotlightFolderPath(dataFolder, true);
    if (folder.empty() || Exists(folder / marker)) return;
    // Append mode makes a missing file but does not truncate one that appeared since the test
    // above.
    std::ofstream(folder / marker, std::ios::app).flush();
    return;
  }
  if (!HasSupport(dataFolder)) return;
  std::error_code ec;
  (void)fs::remove(dataFolder / kFolderName / marker, ec);
}

}  // namespace

fs::path SpotlightFolderPath(const fs::path& dataFolder, bool create) {
  std::error_code ec;
  if (dataFolder.empty() || !fs::is_directory(dataFolder, ec)) return {};
  const fs::path folder = dataFolder / kFolderName;
  if (fs::is_directory(folder, ec)) return folder;
  if (!create || !fs::create_directory(folder, ec) || ec) return {};
  return folder;
}

std::wstring SpotlightFolderPath(const std::wstring& dataFolder) {
  const fs::path folder = SpotlightFolderPath(PathOf(dataFolder), true);
  return folder.empty() ? std::wstring() : pf::utf8ToWideReplacing(folder.string());
}

bool DatabaseHasSpotlightSupport(const std::wstring& dataFolder) {
  return HasSupport(PathOf(dataFolder));
}

bool DatabaseHasSpotlightSupport(std::string_view dataFolderUtf8) {
  return HasSupport(PathOf(dataFolderUtf8));
}

bool ShouldUpdateSpotlightSupport(const std::wstring& dataFolder) {
  // Asking makes the folder when it is missing; a new folder has no full-info marker, so the
  // answer is then false.
  const fs::path folder = SpotlightFolderPath(PathOf(dataFolder), true);
  return DatabaseHasSpotlightSupport(dataFolder) && Exists(folder / kSupport);
}

bool ShouldUpdateSpotlightSupportX(const std::wstring& dataFolder) {
  const fs::path folder = SpotlightFolderPath(PathOf(dataFolder), true);
  return DatabaseHasSpotlightSupport(dataFolder) && Exists(folder / kSupportX);
}

void setShouldUpdateSpotlightSupport(const std::wstring& dataFolder, bool on) {
  SetMarker(PathOf(dataFolder), kSupport, on);
}

void setShouldUpdateSpotlightSupport(std::string_view dataFolderUtf8, bool on) {
  SetMarker(PathOf(dataFolderUtf8), kSupport, on);
}

void setShouldUpdateSpotlightSupportX(const std::wstring& dataFolder, bool on) {
  SetMarker(PathOf(dataFolder), kSupportX, on);
}

void setShouldUpdateSpotlightSupportX(std::string_view dataFolderUtf8, bool on) {
  SetMarker(PathOf(dataFolderUtf8), kSupportX, on);
}

void setShouldUpdateFullInfoSpotlight(const std::wstring& dataFolder, bool on) {
  SetMarker(PathOf(dataFolder), kFullInfo, on);
}

void setShouldUpdateFullInfoSpotlight(std::string_view dataFolderUtf8, bool on) {
  SetMarker(PathOf(dataFolderUtf8), kFullInfo, on);
}

void ListSearchableLibrary(const fs::path& dataFolder, bool listed) {
  const fs::path file = Requests::SearchableLibrariesFile();
  if (file.empty() || dataFolder.empty()) return;
  std::vector<std::string> lines;
  bool present = false;
  {
    // A list that does not exist yet reads as empty. The inner scope closes the file before it is
    // replaced below.
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
      if (line.empty()) continue;
      // Paths are compared by their components, without consulting the disk: "/a//b" equals
      // "/a/b", but "/a/b/" does not. When taking out, every matching line is dropped.
      if (fs::path(line) == dataFolder) {
        present = true;
        if (!listed) continue;
      }
      lines.push_back(line);
    }
  }
  // Already in the wanted state, so the file is not rewritten.
  if (present == listed) return;
  if (listed) lines.push_back(dataFolder.string());
  std::string text;
  for (const std::string& line : lines)
    text += line + "\n";
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  (void)pf::FileOps::current().writeAtomically(file.string(), text);
}
