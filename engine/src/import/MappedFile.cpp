#include "engine/src/import/MappedFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace OZ::Import {

namespace fs = std::filesystem;

MappedFile::~MappedFile() {
  if (data_) ::munmap(const_cast<char*>(data_), size_);
}

bool MappedFile::open(const fs::path& path, std::string& message) {
  std::error_code ec;
  if (fs::is_directory(path, ec)) {
    message = path.string() + " is a folder, not a file.";
    return false;
  }
  if (!fs::is_regular_file(path, ec)) {
    message = "The file " + path.string() + " cannot be found, or is not a file.";
    return false;
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat info {};
  if (fd < 0 || ::fstat(fd, &info) != 0) {
    if (fd >= 0) ::close(fd);
    message = "The file " + path.string() + " cannot be opened.";
    return false;
  }
  size_ = static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 0);
  if (size_ > 0) {
    void* at = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
    if (at == MAP_FAILED) {
      ::close(fd);
      size_ = 0;
      message = "The file " + path.string() + " cannot be read.";
      return false;
    }
    data_ = static_cast<const char*>(at);
    // Read from start to end once: the system reads ahead and drops behind.
    (void)::madvise(at, size_, MADV_SEQUENTIAL);
  }
  ::close(fd);
  return true;
}

void MappedFile::release(std::size_t upTo) {
  // Letting go makes the system stop every core that runs a thread of this
  // process to forget the pages: done for each piece read, that costs more than
  // the reading. A few megabytes at a time keeps the memory as bounded.
  constexpr std::size_t kStep = std::size_t{8} << 20;
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  upTo = upTo < size_ ? upTo / page * page : size_;
  if (!data_ || upTo <= released_ || (upTo < size_ && upTo - released_ < kStep)) return;
  (void)::madvise(const_cast<char*>(data_) + released_, upTo - released_, MADV_DONTNEED);
  released_ = upTo;
}

}  // namespace OZ::Import
