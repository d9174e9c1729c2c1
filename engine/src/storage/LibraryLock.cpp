#include "engine/src/storage/LibraryLock.h"

#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <utility>

#include "foundation/Common/LibraryFolderLock.h"

namespace fs = std::filesystem;

namespace OZ::Store {

// The holds of this process by the folder's device and inode.
struct LibraryLockRegistry {
  std::mutex mutex;
  std::map<std::pair<dev_t, ino_t>, std::weak_ptr<LibraryLock>> holds;

  static LibraryLockRegistry& shared() {
    static LibraryLockRegistry* registry = [] {
      auto* r = new LibraryLockRegistry();
      // A child shares its parent's descriptors, and with them the parent's
      // locks: it lets go of its copies, so that the parent's libraries stay
      // the parent's and the child counts as a process of its own.
      ::pthread_atfork(nullptr, nullptr, &forgetInChild);
      return r;
    }();
    return *registry;
  }

  static void forgetInChild() {
    LibraryLockRegistry& self = shared();
    for (auto& [key, weak] : self.holds)
      if (auto hold = weak.lock(); hold && hold->fd_ >= 0) {
        ::close(hold->fd_);
        hold->fd_ = -1;
      }
    self.holds.clear();
  }
};

LibraryLock::~LibraryLock() {
  if (fd_ >= 0) ::close(fd_);
}

Status LibraryLock::acquire(const fs::path& library, const fs::path& dataFolder,
                            std::shared_ptr<LibraryLock>& hold) {
  hold.reset();
  struct stat st {};
  if (::stat(dataFolder.c_str(), &st) != 0) return Status::ok();  // the opening says why
  LibraryLockRegistry& registry = LibraryLockRegistry::shared();
  std::lock_guard<std::mutex> guard(registry.mutex);
  const auto key = std::make_pair(st.st_dev, st.st_ino);
  if (auto it = registry.holds.find(key); it != registry.holds.end()) {
    if ((hold = it->second.lock())) return Status::ok();
    registry.holds.erase(it);
  }
  bool heldElsewhere = false;
  const int fd = Common::HoldLibraryFolder(dataFolder, heldElsewhere);
  if (fd < 0 && heldElsewhere)
    return Status::error(HVServices::kErrSharingViolation,
                         "The library " + quotedName(library) +
                             " is open in another copy of Refloom. Close it there (or quit that "
                             "copy), then open it here again.");
  // A folder that cannot be opened or locked (a file system without locks)
  // holds nothing: the library opens as it did before there were locks.
  if (fd < 0) return Status::ok();
  hold = std::make_shared<LibraryLock>(fd);
  registry.holds[key] = hold;
  return Status::ok();
}

}  // namespace OZ::Store
