/*
 * Decides where the sockets and info files live and what they are called. locate() picks a base
 * folder, makes it and its "ae" subfolder private to the effective user, and returns the latter;
 * the naming functions then only build paths below the folder they are given, without touching the
 * disk.
 */
#include "pf/ae/SocketFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace pf::ae {

namespace {

// Makes dir (mode 0700) when missing and checks that it is a folder of ours that nobody else
// may enter; a folder of ours with looser rights is tightened.
bool ensurePrivate(const std::filesystem::path& dir, std::string* why) {
  auto fail = [&](const std::string& reason) {
    if (why) *why = dir.string() + ": " + reason;
    return false;
  };
  // An existing path is accepted at this point and judged by the checks that follow.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    return fail(std::string("cannot be made: ") + std::strerror(errno));
  struct stat st;
  // lstat does not follow links, so a symbolic link fails the folder test even when it points to a
  // good folder.
  if (::lstat(dir.c_str(), &st) != 0) return fail(std::strerror(errno));
  if (!S_ISDIR(st.st_mode)) return fail("not a folder");
  if (st.st_uid != ::geteuid()) return fail("owned by another user");
  if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0)
    return fail("open to other users and cannot be closed");
  return true;
}

}  // namespace

std::optional<std::filesystem::path> SocketFolder::locate(std::string* why) {
  std::filesystem::path base;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // An unset, empty or relative value falls back to a folder under /tmp that carries the user id,
  // such as one ending in -1000, so users do not collide.
  if (runtime && runtime[0] == '/') {
    base = std::filesystem::path(runtime) / "refloom";
  } else {
    base = "/tmp/refloom-" + std::to_string(::geteuid());
  }
  // The base comes first because mkdir creates a single level.
  if (!ensurePrivate(base, why)) return std::nullopt;
  auto folder = base / "ae";
  if (!ensurePrivate(folder, why)) return std::nullopt;
  return folder;
}

std::filesystem::path SocketFolder::pidSocket(const std::filesystem::path& folder, pid_t pid) {
  return folder / ("pid-" + std::to_string(pid) + ".sock");
}

std::filesystem::path SocketFolder::signatureSocket(const std::filesystem::path& folder,
                                                    FourCC signature) {
  std::string name = fourccText(signature);
  for (char c : name)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "sig-%08X", static_cast<unsigned>(signature));
      name = buf;
      break;
    }
  return folder / (name + ".sock");
}

std::filesystem::path SocketFolder::infoFile(const std::filesystem::path& folder, pid_t pid) {
  return folder / ("pid-" + std::to_string(pid) + ".info");
}

}  // namespace pf::ae
