#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <sys/types.h>
#include <time.h>

#include "pf/Value.h"

namespace pf {

// The preferences of one domain, kept as a property-list file
// "<folder>/<domain>.plist" holding a dictionary.
//
// Several processes may share a domain (the application and its add-in do):
// reads notice when another process has replaced the file, and synchronize
// merges only this store's own changes into the file as it is on disk, under
// an exclusive lock, then replaces it atomically. A file that cannot be read
// or parsed is reported and never overwritten.
class PreferenceStore {
 public:
  struct Status {
    int error = 0;        // an errno value
    std::string message;  // empty on success
    bool ok() const noexcept { return message.empty(); }
    explicit operator bool() const noexcept { return ok(); }
  };

  // $XDG_CONFIG_HOME/Refloom, else $HOME/.config/Refloom.
  static std::filesystem::path defaultFolder();

  explicit PreferenceStore(std::string domain, std::filesystem::path folder = defaultFolder());
  PreferenceStore(const PreferenceStore&) = delete;
  PreferenceStore& operator=(const PreferenceStore&) = delete;

  const std::string& domain() const noexcept { return domain_; }
  const std::filesystem::path& filePath() const noexcept { return file_; }

  // Whether the domain's file can be used: fine when it is missing or holds a
  // dictionary; otherwise why not.
  Status status();

  // The value of key: this store's unsaved change if any, else the file's.
  std::optional<Value> copyValue(std::string_view key);
  // A boolean reading of the value: booleans, numbers (non-zero is true), and
  // the texts "true"/"yes"/"false"/"no" in any case or a decimal integer. *valid
  // (optional) tells whether the key held such a value.
  bool booleanValue(std::string_view key, bool* valid = nullptr);
  // An integer reading of the value: integers, reals within range (truncated),
  // texts holding a decimal integer.
  std::int64_t integerValue(std::string_view key, bool* valid = nullptr);

  // Records a change for the next synchronize. A null value removes the key;
  // values with no property-list form are refused and change nothing.
  [[nodiscard]] Status setValue(std::string_view key, Value value);
  void removeValue(std::string_view key);
  // Forgets an unsaved change of key.
  void discardChange(std::string_view key);

  // Saves the unsaved changes (merged into the file as it is now) and picks up
  // what other processes wrote. On failure the changes stay unsaved and the
  // file is left as it was.
  [[nodiscard]] Status synchronize();

  // setValue (or removal, for nullopt) and synchronize in one step; on
  // failure the change is forgotten, so the store keeps showing the file.
  [[nodiscard]] Status write(std::string_view key, std::optional<Value> value);

  // While one lives on a thread, reads there look at each store's file once, not at every
  // read: a window's drawing reads settings for every cell, and another process's change
  // made meanwhile waits for the next drawing. This store's own changes and saves are seen
  // at once, and a save still merges into the file as it is then. Nested ones are one.
  class Steady {
   public:
    Steady();
    ~Steady();
    Steady(const Steady&) = delete;
    Steady& operator=(const Steady&) = delete;
  };

 private:
  struct FileIdentity {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{};
    timespec ctime{};
    bool operator==(const FileIdentity& o) const noexcept;
  };

  // Reads the file again if it changed; within a Steady, once for the Steady only, unless
  // `evenIfSteady`.
  void loadIfChanged(bool evenIfSteady = false);
  const Value* lookup(std::string_view key);
  Status synchronizeLocked();
  Status replaceFile(const Value::Dictionary& content);

  std::string domain_;
  std::filesystem::path folder_;
  std::filesystem::path file_;
  std::mutex mutex_;
  Status domainError_;
  bool loaded_ = false;
  FileIdentity identity_;
  // The Steady the file was last looked at in (0: none).
  std::uint64_t lookedAtIn_ = 0;
  Status loadStatus_;
  Value::Dictionary onDisk_;
  // Unsaved changes: a value to set, or nullopt to remove.
  std::map<std::string, std::optional<Value>, std::less<>> changes_;
};

}  // namespace pf
