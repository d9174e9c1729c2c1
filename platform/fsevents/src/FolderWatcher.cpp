/*
 * Watches one folder by path with inotify and reports its changes through a callback after a
 * delay. start puts a watch on the folder and one on its parent, and the main run loop calls
 * onReadable when events arrive; noteChange then starts a single timer, and deliver calls back
 * when it fires. The parent's watch lets the folder's watch be attached again when a folder
 * reappears at the path. Announced own changes sit in one list shared by the watchers.
 */
#include "pf/fsevents/FolderWatcher.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "pf/Clock.h"
#include "pf/RunLoop.h"
#include "pf/Runtime.h"

namespace pf {

namespace {

constexpr std::uint32_t kFolderMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                      IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB | IN_DELETE_SELF |
                                      IN_MOVE_SELF | IN_ONLYDIR;
constexpr std::uint32_t kParentMask =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR;

// Entries this process announced it changes: folder and name, with the clock's
// time of the announcement. Main thread only.
struct OwnChange {
  std::string folder;
  std::string name;
  double at;
};
std::vector<OwnChange>& ownChanges() {
  static auto* changes = new std::vector<OwnChange>();
  return *changes;
}
// An announcement no change followed is forgotten after this many seconds.
constexpr double kOwnChangeLifetime = 60;

}  // namespace

void FolderWatcher::noteOwnChange(const std::string& path) {
  const std::filesystem::path p(path);
  std::string folder = p.parent_path().string();
  while (folder.size() > 1 && folder.back() == '/')
    folder.pop_back();
  ownChanges().push_back({folder, p.filename().string(), Runtime::current().clock().monotonic()});
}

// Drops expired announcements, then consumes the first match, so one announcement hides one event.
// Folders are compared as text and must be spelled as the watcher was given them.
bool FolderWatcher::takeOwnChange(const std::string& folder, const std::string& name) {
  auto& changes = ownChanges();
  const double now = Runtime::current().clock().monotonic();
  changes.erase(std::remove_if(changes.begin(), changes.end(),
                               [&](const OwnChange& c) { return now - c.at > kOwnChangeLifetime; }),
                changes.end());
  for (auto it = changes.begin(); it != changes.end(); ++it) {
    if (it->folder == folder && it->name == name) {
      changes.erase(it);
      return true;
    }
  }
  return false;
}

FolderWatcher::FolderWatcher(std::string folder, double latency, Callback callback,
                             bool ignoreOwnChanges)
    : latency_(latency < 0 ? 0 : latency),
      callback_(std::move(callback)),
      ignoreOwnChanges_(ignoreOwnChanges) {
  while (folder.size() > 1 && folder.back() == '/')
    folder.pop_back();
  folder_ = std::move(folder);
  const std::filesystem::path path(folder_);
  // A bare name such as "Watched" has no parent path, so the current directory is watched.
  parent_ = path.has_parent_path() ? path.parent_path().string() : std::string(".");
  name_ = path.filename().string();
}

FolderWatcher::~FolderWatcher() {
  stop();
}

bool FolderWatcher::start() {
  if (fd_ >= 0) return true;
  fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ < 0) return false;
  // The parent tells when the folder is made, removed, renamed or replaced.
  parentWatch_ = ::inotify_add_watch(fd_, parent_.c_str(), kParentMask);
  watchFolder();
  // One watch is enough: while the folder is missing, the parent's tells when it appears.
  if (parentWatch_ < 0 && folderWatch_ < 0) {
    ::close(fd_);
    fd_ = -1;
    return false;
  }
  sourceId_ = RunLoop::main().addDescriptor(fd_, POLLIN, [this](short) { onReadable(); });
  return true;
}

void FolderWatcher::stop() {
  if (timer_) timer_->invalidate();
  timer_ = nullptr;
  if (fd_ < 0) return;
  // Comes before the close, so the run loop never polls a closed or reused descriptor.
  if (sourceId_ != 0) RunLoop::main().removeDescriptor(sourceId_);
  sourceId_ = 0;
  ::close(fd_);  // drops every watch with it
  fd_ = -1;
  folderWatch_ = parentWatch_ = -1;
}

// Attaches to whatever folder is at the path now; folderWatch_ ends as -1 when there is none.
void FolderWatcher::watchFolder() {
  if (folderWatch_ >= 0) ::inotify_rm_watch(fd_, folderWatch_);
  folderWatch_ = ::inotify_add_watch(fd_, folder_.c_str(), kFolderMask);
}

void FolderWatcher::onReadable() {
  alignas(inotify_event) char buffer[16 * 1024];
  bool changed = false;
  for (;;) {
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n <= 0) break;
    for (ssize_t at = 0; at < n;) {
      inotify_event event;
      std::memcpy(&event, buffer + at, sizeof event);
      const char* name = event.len ? buffer + at + sizeof event : "";
      at += static_cast<ssize_t>(sizeof event + event.len);
      // Events were lost, so a change is assumed. Tested first because its wd is -1, which
      // folderWatch_ also is while the folder is missing.
      if (event.mask & IN_Q_OVERFLOW) {
        changed = true;
      } else if (event.wd == folderWatch_) {
        if (ignoreOwnChanges_ && *name && takeOwnChange(folder_, name)) continue;
        if (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) {
          // The folder went away from its path: follow the path, not the old folder.
          if (!(event.mask & IN_IGNORED)) ::inotify_rm_watch(fd_, folderWatch_);
          folderWatch_ = -1;
          watchFolder();
        }
        changed = true;
      } else if (event.wd == parentWatch_ && name_ == name) {
        watchFolder();
        changed = true;
      }
    }
  }
  if (changed) noteChange();
}

void FolderWatcher::noteChange() {
  // The timer is not restarted: with a latency of 5, changes at 0, 3 and 4.9 seconds give one
  // report at 5.
  if (timer_ && timer_->isValid()) return;  // gathered into the pending report
  timer_ = Timer::scheduled(latency_, false, [this](Timer&) { deliver(); });
}

void FolderWatcher::deliver() {
  timer_ = nullptr;
  // The folder may have come back since it was lost.
  if (folderWatch_ < 0 && fd_ >= 0) watchFolder();
  if (callback_) callback_({folder_});
}

}  // namespace pf
