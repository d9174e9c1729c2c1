#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ozcore {

// Batch changes to the files a record's fields name, made on disk before the
// record is written: storing linked files in the data folder, turning the
// figure into a file attachment, renaming stored files. Each answers the new
// field texts and what it did on disk, so that a record that cannot be
// written gets its files back (Undo). Only files inside the data folder are
// ever renamed or deleted; a name made from outside text is one safe path
// component.
class RecordFileEdits {
 public:
  struct Result {
    std::wstring links;      // the new file-links field
    std::wstring figure;     // the new figure field
    std::int64_t done = 0;   // links stored, figures converted, files renamed
    std::int64_t left = 0;   // links or figures left as they were, files not renamed
    std::int64_t empty = 0;  // renames: links whose fields gave no name
    bool changed = false;    // the texts differ from the record's
    std::vector<std::filesystem::path> made;  // copies made in the data folder
    std::vector<std::pair<std::filesystem::path, std::filesystem::path>> moved;  // from, to
    // A stored file no text names any more: deleted once the record is written.
    std::filesystem::path dropped;
  };

  // Each linked local file is copied into the data folder and linked there;
  // a file URL into the data folder's own files becomes a stored link without
  // a copy. Web addresses stay, uncounted. Hidden files, files in hidden
  // folders and the system's files are not copied (left, counted).
  static Result StoreLinkedFiles(const std::filesystem::path& dataFolder, std::wstring_view links);
  // The figure's file is copied into the data folder as a new last link and
  // the figure emptied; the figure's own file is then `dropped`.
  static Result FigureToLink(const std::filesystem::path& dataFolder, std::wstring_view links,
                             std::wstring_view figure, std::size_t linkLimit);
  // The new name of a stored file from its current name; empty for none.
  using NameFor = std::function<std::wstring(const std::wstring& current)>;
  // Renames the stored files of the links at the indexes (all stored links
  // when null) to the names `nameFor` gives, made unique among the record's
  // links and kept within the file system's limit.
  static Result RenameStored(const std::filesystem::path& dataFolder, std::wstring_view links,
                             const std::vector<std::int32_t>* indexes, const NameFor& nameFor);

  // How renaming one link ended.
  enum class Rename { kRenamed, kSame, kNotStored, kNameTaken, kNoName, kFailed };
  // Renames the stored file of the link at `index` to `name` (made safe, not
  // made unique: a name another link bears is refused).
  static Rename RenameOne(const std::filesystem::path& dataFolder, std::wstring_view links,
                          std::int32_t index, const std::wstring& name, Result& result);

  // Puts the files of a result whose record was not written back as they were.
  static void Undo(const Result& result, const std::filesystem::path& dataFolder);
  // The file name a link bears (after its last "/").
  static std::wstring LinkName(const std::wstring& link);
};

}  // namespace ozcore
