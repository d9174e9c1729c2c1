/*
 * Marks a library as in use with an advisory flock on its data folder, held for as long as the
 * returned descriptor stays open.
 */
#include "foundation/Common/LibraryFolderLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace Common {

int HoldLibraryFolder(const std::filesystem::path& dataFolder, bool& heldElsewhere) {
  heldElsewhere = false;
  const int fd = ::open(dataFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
  // Read errno before close, which may overwrite it.
  heldElsewhere = errno == EWOULDBLOCK;
  ::close(fd);
  return -1;
}

bool LibraryFolderHeld(const std::filesystem::path& dataFolder) {
  bool held = false;
  // The probe takes the lock itself when it is free, so it must close the descriptor at once.
  const int fd = HoldLibraryFolder(dataFolder, held);
  if (fd >= 0) ::close(fd);
  return held;
}

}  // namespace Common
