#pragma once

#include <filesystem>
#include <memory>

#include "engine/src/storage/Status.h"

namespace OZ::Store {

// A library open for writing is held by one process at a time: two running
// copies of the program would each keep their own view of it and undo each
// other's work. The lock is the one of Common::HoldLibraryFolder, on the data
// folder. Within one process every opening of the same library shares one
// hold; a forked child holds nothing of its parent's.
class LibraryLock {
 public:
  // Holds `dataFolder` for this process; kSharingViolation when another
  // process holds it. Where the file system cannot lock at all, nothing is held
  // and the library opens as it did before.
  static Status acquire(const std::filesystem::path& library,
                        const std::filesystem::path& dataFolder,
                        std::shared_ptr<LibraryLock>& hold);
  explicit LibraryLock(int fd) : fd_(fd) {}
  ~LibraryLock();
  LibraryLock(const LibraryLock&) = delete;
  LibraryLock& operator=(const LibraryLock&) = delete;

 private:
  friend struct LibraryLockRegistry;
  int fd_ = -1;
};

}  // namespace OZ::Store
