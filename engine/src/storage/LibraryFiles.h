#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "engine/src/storage/RecordTable.h"
#include "engine/src/storage/Status.h"

namespace OZ::Store {

// Whole-library file operations on closed libraries: copy, delete, rebuild
// from an expanded data folder, rescue of a damaged file, format check.
class LibraryFiles {
 public:
  // The format generation of this engine's libraries.
  static constexpr std::int32_t kGeneration = 8;

  // Copies the library file and its data folder; nothing is replaced, and a
  // copy that fails half-way is removed. The source should have been
  // checkpointed (Library::checkpoint(true)) when it is open. Links in the data
  // folder are not followed or copied; `skippedLinks` lists them.
  static Status copyLibrary(const std::filesystem::path& from, const std::filesystem::path& to,
                            std::vector<std::filesystem::path>* skippedLinks = nullptr);
  static Status deleteLibrary(const std::filesystem::path& path);
  // After a compressed library was expanded: an empty (or missing) library
  // file beside a data folder that holds a snapshot becomes that library; with
  // no snapshot, a new empty library is made.
  static Status completeExpanded(const std::filesystem::path& path);
  // Reads every record that can still be read from a damaged library into a
  // new library at `to`; `recovered` counts them.
  static Status recoverRecords(const std::filesystem::path& from, const std::filesystem::path& to,
                               const ProgressFn& progress, std::int64_t& recovered);
  // Whether the file is one of this engine's libraries, and its generation.
  static Status state(const std::filesystem::path& path, bool& classified,
                      std::int32_t& generation);
};

}  // namespace OZ::Store
