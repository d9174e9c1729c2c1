#pragma once

#include <filesystem>

#include "engine/src/storage/RefTypeTable.h"
#include "engine/src/storage/Status.h"

namespace OZ::Store {

// The user's reference-type table: "RefTypeTable.xml" in the application-support
// folder ($XDG_DATA_HOME/Refloom, else ~/.local/share/Refloom).
class RefTypeStore {
 public:
  static std::filesystem::path applicationSupportFolder();
  static std::filesystem::path userTablePath();

  // Reads the table at `path`. When there is no file yet it is written from the
  // shipped defaults. A file that cannot be read leaves `out` holding the
  // defaults, is itself left untouched, and is reported in the result.
  static Status load(RefTypeTable& out, const std::filesystem::path& path = userTablePath());
  static Status loadFile(const std::filesystem::path& path, RefTypeTable& out);
  // Replaces the file in one step (temporary file, flush, rename), so a crash
  // leaves either the old table or the new one.
  static Status save(const RefTypeTable& table, const std::filesystem::path& path);
};

}  // namespace OZ::Store
