#pragma once

#include <memory>
#include <string>
#include <vector>

#include "foundation/CPHelpers2.0/CPath.h"
#include "pf/FileOps.h"

namespace Ovalith::CP {

// A folder: flat iteration of its entries, and the recursive folder
// operations. Iterators must not outlive the folder object that made them.
class CDir {
 public:
  class iterator {
   public:
    iterator() = default;  // equal to end()

    // Advances by `count` entries; past the last one the iterator is end().
    void _get_next(int count);
    iterator& operator++() {
      _get_next(1);
      return *this;
    }
    const v20::CPath& operator*() const { return m_current; }
    const v20::CPath* operator->() const { return &m_current; }
    const v20::CPath& path() const { return m_current; }

    bool operator==(const iterator& other) const { return m_current == other.m_current; }
    bool operator!=(const iterator& other) const { return !(*this == other); }

   private:
    friend class CDir;
    iterator(pf::FileOps::FolderReader* handle, const std::wstring* folder);

    pf::FileOps::FolderReader* m_handle = nullptr;
    v20::CPath m_current;
    const std::wstring* m_folder = nullptr;
  };

  explicit CDir(const v20::CPath& path);
  ~CDir();
  CDir(const CDir&) = delete;
  CDir& operator=(const CDir&) = delete;

  // Each call opens a new iteration, kept until the folder object goes. Entry
  // names that are not valid UTF-8 have no path and are not shown.
  iterator begin();
  iterator end() const { return iterator(); }

  static bool create(const v20::CPath& path, bool recursive);
  static bool remove(const v20::CPath& path);
  static bool copy(const v20::CPath& source, const v20::CPath& destination, bool overwrite);
  static bool lock(const v20::CPath& path, bool lock, bool recursive);

 private:
  v20::CPath m_path;
  std::vector<std::unique_ptr<pf::FileOps::FolderReader>> m_handles;
};

}  // namespace Ovalith::CP
