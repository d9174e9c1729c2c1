#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace ozcore {

// Where the files that a record's fields name lie. Field 34 holds one link per
// line: "ozdata:<n>/<file>" for a file stored in the library's data folder
// (under "PDF/"), a file URL or an absolute path for a file linked where it
// lies, anything else (a web address) for no local file. Field 55 holds the
// figure's path inside the data folder.
class AttachmentPaths {
 public:
  // The non-empty lines of a field text, in order.
  static std::vector<std::wstring> Lines(std::wstring_view text);
  // Lines joined by carriage returns.
  static std::wstring Join(const std::vector<std::wstring>& lines);

  // The file a link names; empty for a web address, for text that is no
  // readable path, and for a stored link that would leave the data folder.
  static std::filesystem::path LinkTarget(std::wstring_view link,
                                          const std::filesystem::path& dataFolder);
  // Whether a link names a file stored in the data folder.
  static bool IsStoredLink(std::wstring_view link);
  // The figure's file; empty when the text is no path inside the data folder.
  static std::filesystem::path FigureTarget(std::wstring_view text,
                                            const std::filesystem::path& dataFolder);

  // Whether a path lies strictly inside a folder once both are made absolute,
  // normalised and their symbolic links resolved (the path's own last part
  // included), so that "..", absolute paths and links that lead out fail.
  static bool LiesInside(const std::filesystem::path& path, const std::filesystem::path& folder);
  // Deletes a file that a record's field named, only when it lies inside the
  // data folder; a folder left empty by it (up to the data folder's own
  // subfolders) goes too. False when nothing was deleted.
  static bool RemoveStoredFile(const std::filesystem::path& path,
                               const std::filesystem::path& dataFolder);
};

}  // namespace ozcore
