#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/CPHelpers2.0/CPath.h"
#include "pf/FileOps.h"

namespace Ovalith::CP::Private {

// One direct child of a folder, as the recursive operations walk it. The
// reference is the child's path in the platform's (UTF-8) form.
struct childItem {
  static constexpr uint16_t kLocked = 0x0001;
  static constexpr uint16_t kFolder = 0x0010;

  std::string ref;
  uint16_t flags = 0;
  std::optional<std::wstring> name;  // only for folders, and only when asked for
};

struct childArray : std::vector<childItem> {
  void free_names() {
    for (childItem& c : *this)
      c.name.reset();
  }
};

// The platform side of CDir.
class _CNativeDir {
 public:
  using lock_routine = bool (*)(const std::string& ref, bool lock);

  virtual ~_CNativeDir();

  std::unique_ptr<pf::FileOps::FolderReader> start_file_iter(const v20::CPath& path,
                                                             std::wstring& name) const;
  bool next_file_iter(pf::FileOps::FolderReader* handle, std::wstring& name) const;
  void end_file_iter(std::unique_ptr<pf::FileOps::FolderReader> handle) const;
  static bool is_valid(const pf::FileOps::FolderReader* handle) { return handle != nullptr; }

  bool create(const v20::CPath& path, bool recursive) const;
  bool remove(const v20::CPath& path) const;
  bool copy(const v20::CPath& source, const v20::CPath& destination, bool overwrite) const;
  lock_routine get_native_lock_implementation() const { return &lock_directory; }

  static bool lock_directory(const std::string& ref, bool lock);
};

// The path of a CPath for the platform; nothing when it has no UTF-8 form.
std::optional<std::string> _native_path(const v20::CPath& path);

bool _obtain_children(const std::string& ref, childArray& children, bool names);
bool _remove_children(const childArray& children);
bool _remove_directory(const std::string& ref);
bool _lock_children(const childArray& children, bool lock);
bool _lock_directory(const std::string& ref, bool lock);
// Makes `name` in the folder `parentRef`; the new folder's reference on success.
bool _create_dir(const std::string& parentRef, const std::wstring& name, std::string& newRef);

}  // namespace Ovalith::CP::Private

namespace Ovalith::CP {
// The recursive creation and the generic recursive lock.
bool _create(const v20::CPath& path);
bool _lock(const v20::CPath& path, bool lock);
}  // namespace Ovalith::CP
