/*
 * Loads and saves the reference-type table as an XML file, leaving the XML itself to RefTypeTable.
 * Loading reads the whole file into memory and hands it to the parser; saving goes the other way
 * through raw file descriptors, because the data has to be flushed before the rename. No state is
 * kept between calls.
 */
#include "engine/src/storage/RefTypeStore.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "engine/src/storage/UuidGenerator.h"

namespace fs = std::filesystem;

namespace OZ::Store {

namespace {

Status writeAll(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    // A write may take fewer bytes than asked: of 10000 bytes it may take 4096, and the next round
    // then offers the 5904 from offset 4096.
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Status::error(HVServices::kErrWritePermission, std::strerror(errno));
    }
    done += static_cast<std::size_t>(n);
  }
  return Status::ok();
}

}  // namespace

fs::path RefTypeStore::applicationSupportFolder() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // A relative XDG_DATA_HOME is ignored, as if it were unset.
  if (xdg && *xdg && fs::path(xdg).is_absolute()) return fs::path(xdg) / "Refloom";
  const char* home = std::getenv("HOME");
  return fs::path(home && *home ? home : "/tmp") / ".local" / "share" / "Refloom";
}

fs::path RefTypeStore::userTablePath() {
  return applicationSupportFolder() / "RefTypeTable.xml";
}

Status RefTypeStore::loadFile(const fs::path& path, RefTypeTable& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return Status::error(HVServices::kErrNoProperty,
                         "The reference-type table " + path.string() + " cannot be opened.");
  std::ostringstream text;
  text << in.rdbuf();
  RefTypeTable table;
  Status status = RefTypeTable::parse(text.str(), table);
  if (!status) return Status::error(status.code(), status.message() + " File: " + path.string());
  // Assigned only after a successful parse, so a failure leaves the caller's table as it was.
  out = std::move(table);
  return Status::ok();
}

Status RefTypeStore::load(RefTypeTable& out, const fs::path& path) {
  std::error_code ec;
  if (!fs::exists(path, ec)) {
    out = RefTypeTable::defaults();
    // If this save fails, out still holds the defaults and the result tells why.
    return save(out, path);
  }
  Status status = loadFile(path, out);
  if (!status) out = RefTypeTable::defaults();
  return status;
}

Status RefTypeStore::save(const RefTypeTable& table, const fs::path& path) {
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  UuidGenerator names;
  // The temporary file sits in the target's own folder, since rename cannot cross file systems.
  const fs::path temp = path.parent_path() /
                        ("." + path.filename().string() + "." + names.next().substr(0, 8) + ".tmp");
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0)
    return Status::error(HVServices::kErrWritePermission,
                         "The reference-type table cannot be saved in " +
                             path.parent_path().string() + ": " + std::strerror(errno) + ".");
  Status status = writeAll(fd, table.toXml());
  // The contents must reach the disk before the rename does, or a crash could leave the new name
  // on an incomplete file.
  if (status && ::fsync(fd) != 0)
    status = Status::error(HVServices::kErrWritePermission, std::strerror(errno));
  ::close(fd);
  if (status && ::rename(temp.c_str(), path.c_str()) != 0)
    status = Status::error(HVServices::kErrWritePermission, std::strerror(errno));
  if (!status) {
    fs::remove(temp, ec);
    return Status::error(status.code(), "The reference-type table " + path.string() +
                                            " cannot be saved: " + status.message() + ".");
  }
  // Flushes the folder entry so that the rename itself lasts; the result is not checked, as the
  // new table is already in place.
  const int dir = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return Status::ok();
}

}  // namespace OZ::Store
