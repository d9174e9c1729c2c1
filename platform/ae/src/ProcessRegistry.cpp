/*
 * Keeps a registry of running programs as small text files in a private socket folder, one per
 * process id. writeInfo stores a record, and each lookup rescans the folder through liveEntries,
 * which parses the files, sorts them by age and probes each process's socket. Nothing is cached
 * between calls, and a lookup also deletes what dead processes left behind. A process counts as
 * running by its socket, so one with an info file but no listening pid socket is dropped at the
 * next lookup.
 */
#include "pf/ae/ProcessRegistry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <tuple>

#include "pf/ae/SocketFolder.h"
#include "platform/ae/src/UnixSocket.h"

namespace pf::ae {

namespace {

constexpr std::size_t kMaxInfoSize = 64 * 1024;

// formatInfo puts one field on each line without escaping, so a bundle value of "a\npid=5" would
// be read back as a second pid line.
bool hasLineBreak(std::string_view s) {
  return s.find_first_of("\r\n") != std::string_view::npos;
}

// Yields nothing for a symbolic link, a file that is not regular, one above kMaxInfoSize or a
// short read. An empty file yields an empty string, which parseInfo then rejects for lack of a
// pid.
std::optional<std::string> readSmallFile(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::nullopt;
  struct stat st;
  std::optional<std::string> result;
  // The check uses the open descriptor, not the path, so the size and type belong to the very file
  // that is read.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
      static_cast<std::size_t>(st.st_size) <= kMaxInfoSize) {
    std::string text(static_cast<std::size_t>(st.st_size), '\0');
    ssize_t n = ::read(fd, text.data(), text.size());
    if (n == static_cast<ssize_t>(text.size())) result = std::move(text);
  }
  ::close(fd);
  return result;
}

struct Entry {
  RunningApplication app;
  std::filesystem::path info;
  // Modification time of the info file; writing the record again moves the entry later in the
  // order.
  struct timespec registered;
};

// Whether the process behind an entry answers on its socket; an entry that does not is
// removed with its sockets.
bool alive(const std::filesystem::path& folder, const Entry& e) {
  int fd = -1;
  Status s = detail::UnixSocket::connectTo(SocketFolder::pidSocket(folder, e.app.pid), fd);
  if (fd >= 0) ::close(fd);
  // Only a definite "nobody there" counts as dead. Other failures, such as a full connection
  // queue, keep the entry, because deleting the files of a busy process would make it unreachable.
  if (s != kErrProcessNotFound) return true;
  ::unlink(e.info.c_str());
  ::unlink(SocketFolder::pidSocket(folder, e.app.pid).c_str());
  if (e.app.signature != 0) {
    auto sig = SocketFolder::signatureSocket(folder, e.app.signature);
    int probe = -1;
    // The signature socket is shared by name, so another live process with the same signature may
    // hold it now; it is probed on its own before removal.
    if (detail::UnixSocket::connectTo(sig, probe) == kErrProcessNotFound) ::unlink(sig.c_str());
    if (probe >= 0) ::close(probe);
  }
  return false;
}

std::vector<Entry> liveEntries() {
  std::vector<Entry> entries;
  auto folder = SocketFolder::locate();
  if (!folder) return entries;
  std::error_code ec;
  // An error while stepping ends the scan, and the entries found so far are still used.
  for (auto it = std::filesystem::directory_iterator(*folder, ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    const auto name = it->path().filename().string();
    // A half-written record ends in ".info.tmp", so its extension is ".tmp" and it is skipped
    // here.
    if (name.rfind("pid-", 0) != 0 || it->path().extension() != ".info") continue;
    auto text = readSmallFile(it->path());
    if (!text) continue;
    auto app = ProcessRegistry::parseInfo(*text);
    // The file's name must agree with its content.
    if (!app || SocketFolder::infoFile(*folder, app->pid).filename() != it->path().filename())
      continue;
    struct stat st;
    if (::lstat(it->path().c_str(), &st) != 0) continue;
    entries.push_back({std::move(*app), it->path(), st.st_mtim});
  }
  // Oldest first, with the pid breaking ties, so lookups that return the first match give the same
  // answer each time.
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    return std::tie(a.registered.tv_sec, a.registered.tv_nsec, a.app.pid) <
           std::tie(b.registered.tv_sec, b.registered.tv_nsec, b.app.pid);
  });
  // Probing waits until the directory scan is over, since alive() unlinks files in that same
  // folder.
  std::erase_if(entries, [&](const Entry& e) { return !alive(*folder, e); });
  return entries;
}

}  // namespace

std::string RunningApplication::executableName() const {
  return std::filesystem::path(executable).filename().string();
}

std::vector<RunningApplication> ProcessRegistry::runningApplications() {
  std::vector<RunningApplication> apps;
  for (auto& e : liveEntries())
    apps.push_back(std::move(e.app));
  return apps;
}

std::vector<RunningApplication> ProcessRegistry::runningApplicationsWithBundleIdentifier(
    std::string_view bundleIdentifier) {
  std::vector<RunningApplication> apps;
  for (auto& e : liveEntries())
    if (e.app.bundleIdentifier == bundleIdentifier) apps.push_back(std::move(e.app));
  return apps;
}

// Several processes may share a signature; the one registered earliest wins. Zero stands for no
// signature and never matches.
std::optional<RunningApplication> ProcessRegistry::applicationWithSignature(FourCC signature) {
  if (signature == 0) return std::nullopt;
  for (auto& e : liveEntries())
    if (e.app.signature == signature) return std::move(e.app);
  return std::nullopt;
}

std::optional<RunningApplication> ProcessRegistry::applicationWithPid(pid_t pid) {
  for (auto& e : liveEntries())
    if (e.app.pid == pid) return std::move(e.app);
  return std::nullopt;
}

std::string ProcessRegistry::formatInfo(const RunningApplication& app) {
  char sig[16];
  // Padded to eight digits because parseInfo insists on that length: 0x1A is written as 0000001A.
  std::snprintf(sig, sizeof sig, "%08X", static_cast<unsigned>(app.signature));
  return "pid=" + std::to_string(app.pid) + "\nbundle=" + app.bundleIdentifier +
         "\nsignature=" + sig + "\nexecutable=" + app.executable + "\n";
}

// Lines without '=' and unknown keys are ignored, and a repeated key takes its last value. Only
// pid is required, but a malformed pid or signature rejects the whole text.
std::optional<RunningApplication> ProcessRegistry::parseInfo(std::string_view text) {
  RunningApplication app;
  bool havePid = false;
  while (!text.empty()) {
    auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    auto eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    // Splits at the first '=' only, so "bundle=a=b" gives the value "a=b".
    std::string_view key = line.substr(0, eq), value = line.substr(eq + 1);
    if (key == "pid") {
      long pid = 0;
      auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), pid);
      // The whole value must be digits: "12x" stops early and fails. The upper bound keeps the
      // cast to pid_t from changing the number.
      if (ec != std::errc() || p != value.data() + value.size() || pid <= 0 || pid > 0x7FFFFFFF)
        return std::nullopt;
      app.pid = static_cast<pid_t>(pid);
      havePid = true;
    } else if (key == "bundle") {
      app.bundleIdentifier = value;
    } else if (key == "signature") {
      unsigned long sig = 0;
      auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), sig, 16);
      if (ec != std::errc() || p != value.data() + value.size() || value.size() != 8)
        return std::nullopt;
      app.signature = static_cast<FourCC>(sig);
    } else if (key == "executable") {
      app.executable = value;
    }
  }
  if (!havePid) return std::nullopt;
  return app;
}

bool ProcessRegistry::writeInfo(const std::filesystem::path& folder,
                                const RunningApplication& app) {
  if (app.pid <= 0 || hasLineBreak(app.bundleIdentifier) || hasLineBreak(app.executable))
    return false;
  auto path = SocketFolder::infoFile(folder, app.pid);
  // Written under a temporary name in the same folder and then renamed, so a reader sees the old
  // record or the complete new one. A leftover temporary file must go first, as O_EXCL refuses an
  // existing name.
  auto temp = path;
  temp += ".tmp";
  ::unlink(temp.c_str());
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  std::string text = formatInfo(app);
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  // The call stands before "&& ok" so that it runs even after a failed write; the same order below
  // makes sure the descriptor is closed.
  ok = ::fsync(fd) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  if (ok && ::rename(temp.c_str(), path.c_str()) == 0) return true;
  ::unlink(temp.c_str());
  return false;
}

}  // namespace pf::ae
