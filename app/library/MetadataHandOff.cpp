/*
 * Puts a record's property list where another process of the same user can pick it up. Write
 * encodes the value, asks Folder for a private directory, fills a temporary file there and renames
 * it to the fixed name, so a reader finds either the former content or the complete new one.
 * Whatever fails on the way ends in nothing returned.
 */
#include "app/library/MetadataHandOff.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <random>
#include <string>

#include "pf/PlistCodec.h"

namespace fs = std::filesystem;

namespace {

// A folder of ours that nobody else may enter, made when missing.
bool MetadataFolderIsPrivate(const fs::path& folder, bool create) {
  // EEXIST is no failure here: the checks below judge a folder that was already there just as they
  // judge a new one.
  if (create && ::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st {};
  // lstat looks at the entry itself, so a link to a folder fails S_ISDIR below.
  if (::lstat(folder.c_str(), &st) != 0) return false;
  // No bit for group or others may be set: mode 0700 gives 0 and passes, 0755 leaves 055 and is
  // refused.
  return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

}  // namespace

std::optional<fs::path> MetadataHandOff::Folder() {
  fs::path base;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime == '/' && MetadataFolderIsPrivate(runtime, false)) {
    base = runtime;
  } else {
    const char* home = std::getenv("HOME");
    if (!home || *home != '/') return std::nullopt;
    base = fs::path(home) / ".cache";
    std::error_code ec;
    // The error is left unread because a missing base makes the mkdir for the folder below it
    // fail.
    fs::create_directories(base, ec);
  }
  const fs::path folder = base / "refloom";
  if (!MetadataFolderIsPrivate(folder, true)) return std::nullopt;
  return folder;
}

std::optional<fs::path> MetadataHandOff::Write(const pf::Value& dictionary) {
  const std::optional<std::string> text = pf::PlistCodec::encode(dictionary);
  const std::optional<fs::path> folder = Folder();
  if (!text || !folder) return std::nullopt;
  std::random_device entropy;
  const fs::path fresh = *folder / ("." + std::string(kFileName) + "." + std::to_string(entropy()) +
                                    std::to_string(entropy()));
  const int fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return std::nullopt;
  std::size_t written = 0;
  while (written < text->size()) {
    const ssize_t n = ::write(fd, text->data() + written, text->size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  // The data is flushed before the rename, so the final name is not given to content still waiting
  // to be written.
  const bool complete = written == text->size() && ::fsync(fd) == 0;
  ::close(fd);
  const fs::path target = *folder / kFileName;
  // rename replaces a link at the target itself, never what it points to.
  if (!complete || ::rename(fresh.c_str(), target.c_str()) != 0) {
    ::unlink(fresh.c_str());
    return std::nullopt;
  }
  return target;
}
