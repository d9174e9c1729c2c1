#include "engine/src/import/FileBytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/src/import/LargePages.h"
#include "engine/src/storage/InParts.h"

namespace OZ::Import {

namespace fs = std::filesystem;

namespace {

// The file opened for reading, or -1 with the reason in words.
int openFile(const fs::path& path, struct stat& info, std::string& message) {
  std::error_code ec;
  if (fs::is_directory(path, ec)) {
    message = path.string() + " is a folder, not a file.";
    return -1;
  }
  if (!fs::is_regular_file(path, ec)) {
    message = "The file " + path.string() + " cannot be found, or is not a file.";
    return -1;
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 || ::fstat(fd, &info) != 0) {
    if (fd >= 0) ::close(fd);
    message = "The file " + path.string() + " cannot be opened.";
    return -1;
  }
  return fd;
}

}  // namespace

bool FileBytes::readHead(const fs::path& path, std::size_t bytes, std::string& out,
                         std::string& message) {
  struct stat info {};
  const int fd = openFile(path, info, message);
  if (fd < 0) return false;
  out.resize(bytes);
  std::size_t at = 0;
  while (at < bytes) {
    const ssize_t n = ::pread(fd, out.data() + at, bytes - at, static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    at += static_cast<std::size_t>(n);
  }
  ::close(fd);
  out.resize(at);
  return true;
}

bool FileBytes::read(const fs::path& path, FileBytes& out, std::string& message, std::size_t part) {
  struct stat info {};
  const int fd = openFile(path, info, message);
  if (fd < 0) return false;
  const auto size = static_cast<std::size_t>(std::max<off_t>(info.st_size, 0));
  out.data = std::make_unique_for_overwrite<char[]>(size + 1);
  adviseLargePages(out.data.get(), size + 1);
  const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t parts =
      std::clamp<std::size_t>(size / std::max<std::size_t>(part, 1), 1, cores);
  const std::size_t each = (size + parts - 1) / parts;
  const auto begin = [&](std::size_t p) { return std::min(size, p * each); };
  std::vector<std::size_t> got(parts, 0);
  auto read = [&](std::size_t p) {
    const std::size_t first = begin(p), last = begin(p + 1);
    for (std::size_t at = first; at < last;) {
      const ssize_t n = ::pread(fd, out.data.get() + at, last - at, static_cast<off_t>(at));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      at += static_cast<std::size_t>(n);
      got[p] = at - first;
    }
  };
  Store::runInParts(parts, read);
  ::close(fd);
  out.size = 0;
  for (std::size_t p = 0; p < parts; ++p) {
    out.size += got[p];
    if (got[p] < begin(p + 1) - begin(p)) break;
  }
  return true;
}

}  // namespace OZ::Import
