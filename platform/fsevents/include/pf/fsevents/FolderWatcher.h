#pragma once

#include <functional>
#include <string>
#include <vector>

#include "pf/Ref.h"
#include "pf/Timer.h"

namespace pf {

// Reports changes to the entries of one folder on the main run loop. Changes are
// gathered for `latency` seconds of the runtime's clock after the first one and
// reported together, once, as the folder's path. Changes inside subfolders are
// not the folder's own and are not reported. The folder may be removed, renamed
// or replaced while watched: the watch follows the path, and each of these counts
// as a change of the folder.
class FolderWatcher {
 public:
  using Callback = std::function<void(const std::vector<std::string>& paths)>;

  // With ignoreOwnChanges, entries this process announced with noteOwnChange are
  // not reported.
  FolderWatcher(std::string folder, double latency, Callback callback,
                bool ignoreOwnChanges = false);
  ~FolderWatcher();
  FolderWatcher(const FolderWatcher&) = delete;
  FolderWatcher& operator=(const FolderWatcher&) = delete;

  // Starts watching from now on; false when the system gives no watch at all
  // (the folder itself may be missing: it is watched once it appears).
  bool start();
  // Stops and drops any gathered change; nothing is reported afterwards.
  void stop();
  bool isStarted() const { return fd_ >= 0; }

  // Announces that this process is about to create, remove or rename the entry at a
  // path; the next change a watcher sees to that entry is not reported by watchers
  // that ignore their own changes (the system cannot tell who made a change).
  static void noteOwnChange(const std::string& path);
  // Whether the folder itself is under watch now (false while it is missing).
  bool isWatchingFolder() const { return folderWatch_ >= 0; }
  const std::string& folder() const { return folder_; }

 private:
  void onReadable();
  void watchFolder();
  void noteChange();
  void deliver();
  static bool takeOwnChange(const std::string& folder, const std::string& name);

  std::string folder_;
  std::string parent_;
  std::string name_;
  double latency_;
  Callback callback_;
  bool ignoreOwnChanges_;
  int fd_ = -1;
  int sourceId_ = 0;
  int folderWatch_ = -1;
  int parentWatch_ = -1;
  Ref<Timer> timer_;
};

}  // namespace pf
