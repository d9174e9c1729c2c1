#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "engine/src/storage/Status.h"

namespace OZ::Store {
class Library;
}

namespace ozcore {

// Files held for records on the clipboard. Copying records puts a copy of each
// of their stored files (a second link to the same file, or a copy where no
// link can be made) into "Scrap/<token>/<n>/" of their library's data folder,
// so that a later paste finds the files although the records or their files
// were deleted meanwhile. A library keeps the holds of its latest copy only:
// the clipboard holds one content at a time. Holds end after a week at the
// latest.
class ScrapHolds {
 public:
  static constexpr std::int64_t kLifetime = 7 * 24 * 60 * 60;

  // Releases the library's earlier holds and starts a new one named `token`;
  // an empty token is made here (one copy of records from several libraries
  // uses one token in each).
  static OZ::Store::Status Begin(OZ::Store::Library& library, std::string& token);
  // Holds `file` (a file of the library's data folder) as the `index`-th
  // file of the hold; answers the held copy's path, empty when it could not
  // be held.
  static std::filesystem::path Hold(OZ::Store::Library& library, const std::string& token,
                                    const std::filesystem::path& file, std::size_t index);
  // Releases the holds whose time is up (all of them with `all`).
  static OZ::Store::Status Release(OZ::Store::Library& library, bool all);

  // Whether a path read from the clipboard names a held copy of the hold
  // `token`: an absolute path without links, to a regular file in
  // "<library>.Data/Scrap/<token>/<n>/". Nothing else is ever read for a paste.
  static bool IsHeldCopy(const std::filesystem::path& path, const std::string& token);
};

}  // namespace ozcore
