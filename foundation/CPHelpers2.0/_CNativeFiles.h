#pragma once

#include <cstdint>
#include <string>

#include "foundation/CPHelpers2.0/CPath.h"

namespace Ovalith::CP::Private {

// The platform side of CFileUtils.
class _CNativeFiles {
 public:
  virtual ~_CNativeFiles();

  bool copy(const v20::CPath& source, const v20::CPath& destination, bool overwrite) const;
  bool remove(const v20::CPath& path) const;
  bool rename(const v20::CPath& source, const v20::CPath& destination) const;
  bool size(const v20::CPath& path, int64_t& out) const;
  bool temp_file(v20::CPath& path, const std::wstring& prefix, uint32_t seed) const;
  bool get_permissions(const v20::CPath& path, int& out) const;
  bool set_permissions(const v20::CPath& path, int permissions) const;
  bool is_locked(const v20::CPath& path) const;
  bool lock(const v20::CPath& path, bool lock) const;
};

// The name pattern of temporary files: eight lower-case hexadecimal digits.
inline constexpr const wchar_t* kwszUniquePattern = L"%08lx";

bool _copy(const std::string& sourceRef, const std::string& destinationRef);
// Finds a name that is free in the folder; false when none of 1000 is.
bool _get_temp_name(const std::string& folderRef, const std::wstring& prefix, uint32_t seed,
                    std::wstring& name);
// Sets or clears the locked flag; a flag already as wanted is not written.
bool _lock(const std::string& ref, bool lock);
bool _is_locked(const std::string& ref);
bool _is_same_filename(const v20::CPath& path, const std::wstring& name);
// The parent folder's reference and the item's name; false when the parent
// cannot be reached.
bool _path_pieces(const v20::CPath& path, std::string& parentRef, std::wstring& name);
// Sixtieths of a second since start-up.
uint32_t _tick_count();

}  // namespace Ovalith::CP::Private
