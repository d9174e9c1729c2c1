/*
 * Carries out folder listing, removal, copying, moving and atomic writing directly through system
 * calls; operations with an int result return 0 or an errno value. Single-file copies and atomic
 * writes are built under a temporary name beside the target and then renamed into place. A tree
 * copy is built at its destination and removed again if it fails. The immutable flag is set at the
 * very end, since a locked item can be neither renamed nor removed.
 */
#include "pf/FileOps.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "pf/Runtime.h"
#include "platform/core/src/UniqueFd.h"

namespace pf {

namespace {

using Fd = detail::UniqueFd;

// Takes over the open folder and closes it when destroyed. next() returns false both at the end
// and on failure, so callers ask error() afterwards to tell the two apart.
class PosixFolderReader : public FileOps::FolderReader {
 public:
  explicit PosixFolderReader(DIR* dir) : dir_(dir) {}
  ~PosixFolderReader() override { ::closedir(dir_); }
  bool next(std::string& name) override {
    for (;;) {
      // readdir leaves errno alone at the end of a folder, so it has to be cleared for a later
      // non-zero value to mean failure.
      errno = 0;
      const dirent* entry = ::readdir(dir_);
      if (!entry) {
        error_ = errno;
        return false;
      }
      if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
      name = entry->d_name;
      return true;
    }
  }
  int error() const override { return error_; }

 private:
  DIR* dir_;
  int error_ = 0;
};

// "/a/b" gives "/a", "/b" gives "/", and a bare "b" gives ".".
std::string folderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string join(const std::string& folder, const std::string& name) {
  return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

// Keeps a failure that left errno at 0 from being returned as success.
int errnoOr(int fallback) {
  return errno ? errno : fallback;
}

// Copies extended attributes. Attributes this file system or process cannot
// carry over (a namespace it refuses) are left behind; other failures count.
int copyAttributes(int from, int to) {
  ssize_t size = ::flistxattr(from, nullptr, 0);
  if (size < 0) return errno == ENOTSUP ? 0 : errno;
  std::string names(static_cast<size_t>(size), '\0');
  // The first call gave the size and this one fills the buffer. The list may have shrunk in
  // between, hence the resize after it.
  size = ::flistxattr(from, names.data(), names.size());
  if (size < 0) return errno;
  names.resize(static_cast<size_t>(size));
  for (size_t i = 0; i < names.size();) {
    const char* name = names.c_str() + i;
    // The names lie end to end, each closed by a NUL: after "user.a" at 0 the next one starts at
    // 7.
    i += std::strlen(name) + 1;
    ssize_t n = ::fgetxattr(from, name, nullptr, 0);
    // An attribute that vanished or cannot be read is left out without failing the copy.
    if (n < 0) continue;
    std::string value(static_cast<size_t>(n), '\0');
    n = ::fgetxattr(from, name, value.data(), value.size());
    if (n < 0) continue;
    if (::fsetxattr(to, name, value.data(), static_cast<size_t>(n), 0) != 0 && errno != ENOTSUP &&
        errno != EPERM && errno != EACCES)
      return errno;
  }
  return 0;
}

int copyData(int from, int to) {
  bool useRange = true;
  for (;;) {
    if (useRange) {
      // Null offsets make the call move both descriptors' own positions, so the read and write
      // loop below can go on from wherever this stops.
      const ssize_t n = ::copy_file_range(from, nullptr, to, nullptr, size_t{1} << 30, 0);
      if (n > 0) continue;
      if (n == 0) return 0;
      if (errno == EINTR) continue;
      // These errors mean that the kernel or this pair of files does not support the call. Others
      // are real failures and end the copy.
      if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) return errno;
      useRange = false;
    }
    char buffer[65536];
    const ssize_t n = ::read(from, buffer, sizeof buffer);
    if (n == 0) return 0;
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // write may take fewer bytes than offered, so the rest is offered again.
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(to, buffer + done, static_cast<size_t>(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      done += w;
    }
  }
}

bool immutableFlag(int fd) {
  int flags = 0;
  // A file system that cannot answer counts as not immutable.
  return ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_IMMUTABLE_FL);
}

// Writes a copy of an open regular file into the new file `to`; on failure the
// new file is removed. Times are set last, after every write.
int copyOpenFile(int src, const struct stat& st, const std::string& to) {
  // O_EXCL refuses a name that exists, and 0600 keeps the contents from other users until the
  // final mode is set.
  Fd dst(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  // Returns before reaching the unlink below, so a file that already had this name is left alone.
  if (!dst.ok()) return errno;
  int rc = copyData(src, dst.get());
  if (rc == 0) rc = copyAttributes(src, dst.get());
  if (rc == 0) {
    (void)::fchown(dst.get(), st.st_uid, st.st_gid);  // only a privileged copy keeps owners
    // Set after the owner, because changing the owner can clear the set-user and set-group bits
    // that 07777 carries over.
    if (::fchmod(dst.get(), st.st_mode & 07777) != 0) rc = errno;
  }
  if (rc == 0 && ::fdatasync(dst.get()) != 0) rc = errno;
  if (rc == 0) {
    const timespec times[2] = {st.st_atim, st.st_mtim};
    if (::futimens(dst.get(), times) != 0) rc = errno;
  }
  // Closed by hand because close can still report a write error; release() gives the descriptor up
  // so that it is closed once.
  if (rc == 0 && ::close(dst.release()) != 0) rc = errno;
  if (rc != 0) ::unlink(to.c_str());
  return rc;
}

constexpr std::string_view kTemporaryPrefix = ".refloom-tmp-";

// A fresh name in `folder` for a file being written, not yet in place; it
// carries this process's number, so that one a kill left can be told.
std::string temporarySibling(const std::string& target, int& fdOut) {
  // For /a/b and process 123 the pattern is /a/.refloom-tmp-123-XXXXXX, and mkostemp fills in the
  // X's in place. Staying in the target's folder keeps the later rename within one file system.
  std::string pattern = join(
      folderOf(target), std::string(kTemporaryPrefix) + std::to_string(::getpid()) + "-XXXXXX");
  fdOut = ::mkostemp(pattern.data(), O_CLOEXEC);
  return fdOut >= 0 ? pattern : std::string();
}

// The tree copy: `locked` collects copies to mark immutable once all is done,
// so that a rollback never meets a locked item.
int copyTreeInto(const std::string& from, const std::string& to, std::vector<std::string>& locked) {
  struct stat st {};
  // lstat looks at a link itself, so links inside the tree are copied as links and not followed.
  if (::lstat(from.c_str(), &st) != 0) return errno;
  if (S_ISLNK(st.st_mode)) {
    std::string target(PATH_MAX, '\0');
    const ssize_t n = ::readlink(from.c_str(), target.data(), target.size());
    if (n < 0) return errno;
    // readlink adds no terminator; the count it returns is the length.
    target.resize(static_cast<size_t>(n));
    if (::symlink(target.c_str(), to.c_str()) != 0) return errno;
    const timespec times[2] = {st.st_atim, st.st_mtim};
    (void)::utimensat(AT_FDCWD, to.c_str(), times, AT_SYMLINK_NOFOLLOW);
    return 0;
  }
  if (S_ISREG(st.st_mode)) {
    // O_NOFOLLOW makes this fail if a link has taken the file's place since lstat.
    Fd src(::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!src.ok()) return errno;
    const int rc = copyOpenFile(src.get(), st, to);
    if (rc == 0 && immutableFlag(src.get())) locked.push_back(to);
    return rc;
  }
  if (!S_ISDIR(st.st_mode)) return ENOTSUP;  // devices, sockets, pipes

  // The owner needs write access to fill the folder even if the source is read-only, so the real
  // mode comes after the contents.
  if (::mkdir(to.c_str(), 0700) != 0) return errno;
  DIR* dir = ::opendir(from.c_str());
  if (!dir) return errno;
  PosixFolderReader reader(dir);
  std::string name;
  while (reader.next(name)) {
    // The first failure ends the whole walk; what was copied so far is left for copyTree() to
    // remove.
    if (const int rc = copyTreeInto(join(from, name), join(to, name), locked)) return rc;
  }
  if (reader.error()) return reader.error();
  Fd src(::open(from.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  Fd dst(::open(to.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!src.ok() || !dst.ok()) return errnoOr(EIO);
  if (const int rc = copyAttributes(src.get(), dst.get())) return rc;
  (void)::fchown(dst.get(), st.st_uid, st.st_gid);
  if (::fchmod(dst.get(), st.st_mode & 07777) != 0) return errno;
  // Creating entries changes a folder's modification time, so the times are set once the contents
  // are complete.
  const timespec times[2] = {st.st_atim, st.st_mtim};
  if (::futimens(dst.get(), times) != 0) return errno;
  if (immutableFlag(src.get())) locked.push_back(to);
  return 0;
}

}  // namespace

FileOps::~FileOps() = default;

FileOps& FileOps::current() {
  return Runtime::current().fileOps();
}

std::unique_ptr<FileOps::FolderReader> FileOps::openFolder(const std::string& path, int* error) {
  DIR* dir = ::opendir(path.c_str());
  if (!dir) {
    if (error) *error = errno;
    return nullptr;
  }
  return std::make_unique<PosixFolderReader>(dir);
}

std::optional<std::vector<std::string>> FileOps::list(const std::string& path, int* error) {
  auto reader = openFolder(path, error);
  if (!reader) return std::nullopt;
  std::vector<std::string> names;
  std::string name;
  while (reader->next(name))
    names.push_back(name);
  // A listing cut short by an error is dropped, not returned as if it were whole.
  if (reader->error()) {
    if (error) *error = reader->error();
    return std::nullopt;
  }
  // readdir promises no order; sorting by bytes makes the result repeatable.
  std::sort(names.begin(), names.end());
  return names;
}

int FileOps::makeFolder(const std::string& path, mode_t mode) {
  return ::mkdir(path.c_str(), mode) == 0 ? 0 : errno;
}

int FileOps::removeFile(const std::string& path) {
  return ::unlink(path.c_str()) == 0 ? 0 : errno;
}

int FileOps::removeEmptyFolder(const std::string& path) {
  return ::rmdir(path.c_str()) == 0 ? 0 : errno;
}

int FileOps::removeTree(const std::string& path) {
  struct stat st {};
  // lstat keeps a link to a folder from being entered: the link is removed and its target stays.
  if (::lstat(path.c_str(), &st) != 0) return errno;
  if (!S_ISDIR(st.st_mode)) return removeFile(path);
  int error = 0;
  // The names are collected before anything is deleted, so the deletions do not disturb the
  // reading.
  auto names = list(path, &error);
  if (!names) return error;
  for (const std::string& name : *names)
    if (const int rc = removeTree(join(path, name))) return rc;
  return removeEmptyFolder(path);
}

int FileOps::copyFile(const std::string& from, const std::string& to) {
  Fd src(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (!src.ok()) return errno;
  struct stat st {};
  if (::fstat(src.get(), &st) != 0) return errno;
  if (S_ISDIR(st.st_mode)) return EISDIR;
  if (!S_ISREG(st.st_mode)) return ENOTSUP;
  // This saves a useless copy. If the name appears later, moveNoReplace() still refuses it.
  if (::access(to.c_str(), F_OK) == 0) return EEXIST;
  // Written under a temporary name, so that no half-copied file ever carries
  // the destination's name.
  int tmpFd = -1;
  // Just the unused name is wanted: copyOpenFile() insists on creating the file itself, so this
  // one is closed and unlinked first.
  const std::string tmp = temporarySibling(to, tmpFd);
  if (tmp.empty()) return errno;
  ::close(tmpFd);
  ::unlink(tmp.c_str());
  if (const int rc = copyOpenFile(src.get(), st, tmp)) return rc;
  if (const int rc = moveNoReplace(tmp, to)) {
    ::unlink(tmp.c_str());
    return rc;
  }
  // Set after the move, since a locked file could not be renamed. A failure here does not undo the
  // copy.
  if (immutableFlag(src.get())) (void)setImmutable(to, true);
  return 0;
}

// Works like copyFile(), but the closing rename replaces an existing file in one step, so readers
// find either the old file or the complete new one.
int FileOps::copyFileReplacing(const std::string& from, const std::string& to) {
  Fd src(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (!src.ok()) return errno;
  struct stat st {};
  if (::fstat(src.get(), &st) != 0) return errno;
  if (S_ISDIR(st.st_mode)) return EISDIR;
  if (!S_ISREG(st.st_mode)) return ENOTSUP;
  int tmpFd = -1;
  const std::string tmp = temporarySibling(to, tmpFd);
  if (tmp.empty()) return errno;
  ::close(tmpFd);
  ::unlink(tmp.c_str());
  if (const int rc = copyOpenFile(src.get(), st, tmp)) return rc;
  if (::rename(tmp.c_str(), to.c_str()) != 0) {
    // Saved first because unlink may overwrite errno.
    const int rc = errno;
    ::unlink(tmp.c_str());
    return rc;
  }
  if (immutableFlag(src.get())) (void)setImmutable(to, true);
  return 0;
}

int FileOps::copyTree(const std::string& from, const std::string& to) {
  struct stat st {};
  // lstat also finds a dangling link. Refusing an existing destination is what lets the rollback
  // below remove all of `to`.
  if (::lstat(to.c_str(), &st) == 0) return EEXIST;
  std::vector<std::string> locked;
  if (const int rc = copyTreeInto(from, to, locked)) {
    (void)removeTree(to);
    return rc;
  }
  for (const std::string& path : locked)
    (void)setImmutable(path, true);
  return 0;
}

int FileOps::moveNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  // These two errors mean that the flag is not supported; others, such as EEXIST, are the answer
  // itself.
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without the no-replace rename: a hard link refuses an
  // existing name for files; folders fall back to checking first.
  struct stat st {};
  if (::lstat(from.c_str(), &st) != 0) return errno;
  if (!S_ISDIR(st.st_mode)) {
    // For a moment the file has both names. If the old one cannot be removed, the new one is taken
    // back and the move fails.
    if (::link(from.c_str(), to.c_str()) != 0) return errno;
    if (::unlink(from.c_str()) != 0) {
      const int rc = errno;
      ::unlink(to.c_str());
      return rc;
    }
    return 0;
  }
  if (::lstat(to.c_str(), &st) == 0) return EEXIST;
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int FileOps::writeAtomically(const std::string& path, std::string_view data, mode_t mode) {
  int fd = -1;
  const std::string tmp = temporarySibling(path, fd);
  if (tmp.empty()) return errno;
  Fd file(fd);
  int rc = 0;
  // An interrupted write is repeated from the same offset. With empty data the loop is skipped and
  // an empty file is put in place.
  for (size_t done = 0; rc == 0 && done < data.size();) {
    const ssize_t w = ::write(file.get(), data.data() + done, data.size() - done);
    if (w < 0) {
      if (errno != EINTR) rc = errno;
      continue;
    }
    done += static_cast<size_t>(w);
  }
  // mkostemp creates the file with mode 0600, and fchmod applies the wanted mode without the
  // umask.
  if (rc == 0 && ::fchmod(file.get(), mode) != 0) rc = errno;
  // Without this a crash after the rename could leave the final name on a file whose data never
  // reached the disk.
  if (rc == 0 && ::fsync(file.get()) != 0) rc = errno;
  if (rc == 0 && ::close(file.release()) != 0) rc = errno;
  if (rc == 0 && ::rename(tmp.c_str(), path.c_str()) != 0) rc = errno;
  if (rc != 0) {
    ::unlink(tmp.c_str());
    return rc;
  }
  // Syncing the folder makes the rename itself last. The file is already in place by then, so a
  // failure here is ignored.
  Fd folder(::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.ok()) (void)::fsync(folder.get());
  return 0;
}

// Reads back the process number that temporarySibling() put in a name. ".refloom-tmp-123-aB3xYz"
// leaves "123-aB3xYz": the dash is at 3, 10 - 3 - 1 is the required 6, and the result is 123.
// Other names give nothing.
std::optional<long> FileOps::temporaryFileWriter(const std::string& name) {
  if (name.rfind(kTemporaryPrefix, 0) != 0) return std::nullopt;
  const std::string_view rest = std::string_view(name).substr(kTemporaryPrefix.size());
  const std::size_t dash = rest.find('-');
  if (dash == 0 || dash == std::string_view::npos || dash > 10 || rest.size() - dash - 1 != 6)
    return std::nullopt;
  long pid = 0;
  for (char c : rest.substr(0, dash)) {
    if (c < '0' || c > '9') return std::nullopt;
    pid = pid * 10 + (c - '0');
  }
  for (char c : rest.substr(dash + 1))
    if (!std::isalnum(static_cast<unsigned char>(c))) return std::nullopt;
  return pid;
}

int FileOps::setPermissions(const std::string& path, mode_t mode) {
  return ::chmod(path.c_str(), mode) == 0 ? 0 : errno;
}

int FileOps::setImmutable(const std::string& path, bool immutable) {
  // O_NONBLOCK keeps the open from waiting for a writer if the path is a pipe.
  Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd.ok()) return errno;
  int flags = 0;
  if (::ioctl(fd.get(), FS_IOC_GETFLAGS, &flags) != 0) return errno;
  // The call below writes the whole set of flags, so the others must be carried along.
  const int wanted = immutable ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
  // Changing this flag takes a privilege, so a file already in the wanted state succeeds without
  // asking for it.
  if (wanted == flags) return 0;
  return ::ioctl(fd.get(), FS_IOC_SETFLAGS, &wanted) == 0 ? 0 : errno;
}

}  // namespace pf
