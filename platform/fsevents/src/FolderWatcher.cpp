#include "pf/fsevents/FolderWatcher.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "pf/RunLoop.h"

namespace pf {

namespace {

constexpr std::uint32_t kFolderMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                      IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB | IN_DELETE_SELF |
                                      IN_MOVE_SELF | IN_ONLYDIR;
constexpr std::uint32_t kParentMask =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR;

}  // namespace

FolderWatcher::FolderWatcher(std::string folder, double latency, Callback callback)
    : latency_(latency < 0 ? 0 : latency), callback_(std::move(callback)) {
  while (folder.size() > 1 && folder.back() == '/')
    folder.pop_back();
  folder_ = std::move(folder);
  const std::filesystem::path path(folder_);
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
  if (sourceId_ != 0) RunLoop::main().removeDescriptor(sourceId_);
  sourceId_ = 0;
  ::close(fd_);  // drops every watch with it
  fd_ = -1;
  folderWatch_ = parentWatch_ = -1;
}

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
      if (event.mask & IN_Q_OVERFLOW) {
        changed = true;
      } else if (event.wd == folderWatch_) {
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
