#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

namespace pf {

// A file name as a length and up to 255 UTF-16 units, as catalog calls pass it.
struct FileNameRecord {
  uint16_t length = 0;
  char16_t unicode[255] = {};
};

// What the file system says of one item, read once. Holding one is holding a
// reference to that item: the path it was read by, its volume and its node.
class FileInfo {
 public:
  // Reads the item at `path` (links followed). Nothing when it cannot be
  // reached; `error` then receives the errno.
  [[nodiscard]] static std::optional<FileInfo> of(const std::string& path, int* error = nullptr);
  // The same without following a final link.
  [[nodiscard]] static std::optional<FileInfo> ofLink(const std::string& path,
                                                      int* error = nullptr);

  const std::string& path() const { return path_; }
  // The item's absolute path with links resolved; empty when it is gone.
  std::string canonicalPath() const;

  bool isFolder() const;
  bool isRegularFile() const;
  bool isLink() const;
  uint64_t size() const { return size_; }
  uint32_t mode() const { return mode_; }  // type and permission bits
  uint32_t permissions() const { return mode_ & 07777; }
  dev_t volume() const { return device_; }
  ino_t node() const { return inode_; }
  uid_t owner() const { return owner_; }
  timespec modified() const { return modified_; }
  timespec accessed() const { return accessed_; }
  // The birth time where the file system keeps one, else the change time.
  timespec created() const { return created_; }
  // The file system's immutable attribute (what the locked flag maps to).
  bool isImmutable() const { return immutable_; }

  // The four-character type code kept with the item, 0 when there is none.
  uint32_t typeCode() const;
  [[nodiscard]] static bool setTypeCode(const std::string& path, uint32_t code);

  // The display name of the volume that holds the item: the mount point's last
  // component, or startupVolumeName() for the root file system.
  std::string volumeName() const;
  static std::string startupVolumeName();
  // Where a volume of that display name is mounted; nothing when none is.
  static std::optional<std::string> mountPointOfVolume(const std::string& name);

  friend bool operator==(const FileInfo& a, const FileInfo& b) {
    return a.device_ == b.device_ && a.inode_ == b.inode_;
  }

 private:
  FileInfo() = default;
  static std::optional<FileInfo> read(const std::string& path, bool follow, int* error);

  std::string path_;
  uint64_t size_ = 0;
  uint32_t mode_ = 0;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  uid_t owner_ = 0;
  timespec modified_{};
  timespec accessed_{};
  timespec created_{};
  bool immutable_ = false;
};

}  // namespace pf
