/*
 * Takes a snapshot of a file's status with statx and answers questions about it. Size, mode, owner
 * and times stay as they were read, while the canonical path, the type code and the volume name go
 * back to the file system by path at each call. The type code lives in an extended attribute, and
 * a volume is told by the mount point that holds the file.
 */
#include "pf/FileInfo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "pf/FourCC.h"

namespace pf {

namespace {

constexpr const char* kTypeAttribute = "user.refloom.type";

// Mount points from the kernel's table, with its octal escapes undone.
std::vector<std::string> mountPoints() {
  std::vector<std::string> points;
  std::ifstream in("/proc/self/mountinfo");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    // The mount point is the fifth field. Spaces inside it are escaped, so splitting at blanks
    // does not break it.
    std::string id, parent, device, root, point;
    if (!(fields >> id >> parent >> device >> root >> point)) continue;
    std::string decoded;
    for (size_t i = 0; i < point.size(); ++i) {
      if (point[i] == '\\' && i + 3 < point.size()) {
        // A space arrives as \040: the three digits are read as octal, giving 32, and the loop
        // steps over them. A backslash without three octal digits is kept as it is.
        const std::string oct = point.substr(i + 1, 3);
        if (oct.find_first_not_of("01234567") == std::string::npos) {
          decoded.push_back(static_cast<char>(std::strtol(oct.c_str(), nullptr, 8)));
          i += 3;
          continue;
        }
      }
      decoded.push_back(point[i]);
    }
    points.push_back(decoded);
  }
  return points;
}

std::string lastComponent(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::optional<FileInfo> FileInfo::of(const std::string& path, int* error) {
  return read(path, true, error);
}

std::optional<FileInfo> FileInfo::ofLink(const std::string& path, int* error) {
  return read(path, false, error);
}

std::optional<FileInfo> FileInfo::read(const std::string& path, bool follow, int* error) {
  // A NUL inside the path would end it early in the system call and describe some other file.
  if (path.empty() || path.find('\0') != std::string::npos) {
    if (error) *error = ENOENT;
    return std::nullopt;
  }
  struct statx sx {};
  const int flags = follow ? 0 : AT_SYMLINK_NOFOLLOW;
  if (::statx(AT_FDCWD, path.c_str(), flags, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) {
    if (error) *error = errno;
    return std::nullopt;
  }
  FileInfo info;
  info.path_ = path;
  info.size_ = sx.stx_size;
  info.mode_ = sx.stx_mode;
  info.device_ = makedev(sx.stx_dev_major, sx.stx_dev_minor);
  info.inode_ = sx.stx_ino;
  info.owner_ = sx.stx_uid;
  info.modified_ = {static_cast<time_t>(sx.stx_mtime.tv_sec), sx.stx_mtime.tv_nsec};
  info.accessed_ = {static_cast<time_t>(sx.stx_atime.tv_sec), sx.stx_atime.tv_nsec};
  // Not every file system records a birth time. The time of the last status change then stands in,
  // and later changes to the file move it.
  if (sx.stx_mask & STATX_BTIME)
    info.created_ = {static_cast<time_t>(sx.stx_btime.tv_sec), sx.stx_btime.tv_nsec};
  else
    info.created_ = {static_cast<time_t>(sx.stx_ctime.tv_sec), sx.stx_ctime.tv_nsec};
  // The mask tells whether the file system reports this attribute at all; if not, the file counts
  // as not immutable.
  info.immutable_ =
      (sx.stx_attributes_mask & STATX_ATTR_IMMUTABLE) && (sx.stx_attributes & STATX_ATTR_IMMUTABLE);
  return info;
}

// Empty when the path no longer resolves, which volumeName() passes on as an empty name.
std::string FileInfo::canonicalPath() const {
  char buffer[PATH_MAX];
  if (!::realpath(path_.c_str(), buffer)) return {};
  return buffer;
}

bool FileInfo::isFolder() const {
  return S_ISDIR(mode_);
}
bool FileInfo::isRegularFile() const {
  return S_ISREG(mode_);
}
bool FileInfo::isLink() const {
  return S_ISLNK(mode_);
}

uint32_t FileInfo::typeCode() const {
  char code[4];
  const ssize_t n = ::getxattr(path_.c_str(), kTypeAttribute, code, sizeof code);
  // A missing attribute or one of another length gives 0, the same value that setTypeCode() takes
  // as "none".
  if (n != 4) return 0;
  return fourccFromText(std::string_view(code, sizeof code));
}

bool FileInfo::setTypeCode(const std::string& path, uint32_t code) {
  // Removing a code that was not there (ENODATA) counts as success.
  if (code == 0) return ::removexattr(path.c_str(), kTypeAttribute) == 0 || errno == ENODATA;
  const std::string bytes = fourccText(code);
  return ::setxattr(path.c_str(), kTypeAttribute, bytes.data(), bytes.size(), 0) == 0;
}

std::string FileInfo::startupVolumeName() {
  return "Root";
}

std::string FileInfo::volumeName() const {
  const std::string real = canonicalPath();
  if (real.empty()) return {};
  std::string best = "/";
  for (const std::string& point : mountPoints()) {
    // The longest mount point above the file wins: with /media and /media/disk mounted,
    // /media/disk/a is on "disk".
    if (point.size() <= best.size()) continue;
    // The slash after the match keeps /media/disk from claiming /media/disk2/a.
    if (real == point || (real.compare(0, point.size(), point) == 0 && real[point.size()] == '/'))
      best = point;
  }
  return best == "/" ? startupVolumeName() : lastComponent(best);
}

std::optional<std::string> FileInfo::mountPointOfVolume(const std::string& name) {
  if (name.empty()) return std::nullopt;
  if (name == startupVolumeName()) return std::string("/");
  // If two mount points end in the same name, the first in the kernel's table is taken.
  for (const std::string& point : mountPoints())
    if (point != "/" && lastComponent(point) == name) return point;
  return std::nullopt;
}

}  // namespace pf
