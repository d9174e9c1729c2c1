#pragma once

#include <cstdint>

#include "foundation/CPHelpers2.0/CPath.h"

namespace Ovalith::CP {

// Operations on single files. Each reports success as a boolean.
class CFileUtils {
 public:
  // Copies data and metadata to a new file; with `overwrite` an existing file
  // is replaced in one step, so a failed copy leaves it as it was.
  static bool copy(const v20::CPath& source, const v20::CPath& destination, bool overwrite);
  static bool remove(const v20::CPath& path);
  // Never replaces an existing item.
  static bool rename(const v20::CPath& source, const v20::CPath& destination);
  static bool size(const v20::CPath& path, int64_t& out);
  // Sets `path` to a free name: the prefix and eight hexadecimal digits, in
  // the given folder or, when it is empty, the temporary folder. The file is
  // not created. The narrow prefix is Windows Latin 1.
  static bool temp_file(v20::CPath& path, const char* prefix, uint32_t seed);
  static bool temp_file(v20::CPath& path, const wchar_t* prefix, uint32_t seed);
  static bool get_permissions(const v20::CPath& path, int& out);
  static bool set_permissions(const v20::CPath& path, int permissions);
  // The locked flag: the file system's immutable attribute where it can be
  // set, else the absence of every write permission.
  static bool is_locked(const v20::CPath& path);
  static bool lock(const v20::CPath& path, bool lock);
};

}  // namespace Ovalith::CP
