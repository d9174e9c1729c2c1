#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ozcore {

// Copies the files a record's fields name into another library's data folder,
// for a record copied there: each stored link ("ozdata:") of the file-links
// field and the figure get a copy of their own in the new data folder and the
// texts name the copies. Links to files where they lie and web addresses stay
// as they are. Nothing that exists is replaced.
class RecordFileCopy {
 public:
  // The file to copy for a stored link or a figure text; empty when there is
  // none to copy.
  using Source = std::function<std::filesystem::path(std::wstring_view text)>;

  struct Result {
    std::wstring links;                       // the new file-links field
    std::wstring figure;                      // the new figure field
    std::vector<std::filesystem::path> made;  // the copies, for an undo
    bool changed = false;
  };

  // A stored link whose file cannot be copied becomes a link to where the file
  // was meant to lie (`where`, when it names one), so that it shows as missing
  // rather than as another record's file; a figure that cannot be copied goes.
  static Result Copy(const std::filesystem::path& destinationData, std::wstring_view links,
                     std::wstring_view figure, const Source& linkSource, const Source& figureSource,
                     const Source& where);
  // Deletes the copies of a result whose records were not written.
  static void Undo(const Result& result, const std::filesystem::path& destinationData);

  // The source of a stored link or figure of a library's data folder: the file
  // when it lies inside that folder (no link leads out) and is a regular file.
  static std::filesystem::path StoredLinkSource(std::wstring_view link,
                                                const std::filesystem::path& dataFolder);
  static std::filesystem::path FigureSource(std::wstring_view figure,
                                            const std::filesystem::path& dataFolder);
};

}  // namespace ozcore
