/*
 * Static front for single-file operations: a call builds a temporary _CNativeFiles, passes its
 * arguments on and returns the result unchanged. Only the temp_file overloads do work of their
 * own, checking the prefix and, for the narrow one, converting it first.
 */
#include "foundation/CPHelpers2.0/CFileUtils.h"

#include "foundation/CPHelpers2.0/_CNativeFiles.h"

namespace Ovalith::CP {

bool CFileUtils::copy(const v20::CPath& source, const v20::CPath& destination, bool overwrite) {
  return Private::_CNativeFiles().copy(source, destination, overwrite);
}

bool CFileUtils::remove(const v20::CPath& path) {
  return Private::_CNativeFiles().remove(path);
}

bool CFileUtils::rename(const v20::CPath& source, const v20::CPath& destination) {
  return Private::_CNativeFiles().rename(source, destination);
}

bool CFileUtils::size(const v20::CPath& path, int64_t& out) {
  return Private::_CNativeFiles().size(path, out);
}

bool CFileUtils::temp_file(v20::CPath& path, const char* prefix, uint32_t seed) {
  if (!prefix) return false;
  std::wstring wide;
  // The checked conversion refuses a prefix that does not convert cleanly, so no name is built
  // from altered text, and `path` is not touched in that case.
  if (CStringZadedozod::checked_to_wide(prefix, enc_ansi, 1252, wide) != conversion_status::ok)
    return false;
  return Private::_CNativeFiles().temp_file(path, wide, seed);
}

bool CFileUtils::temp_file(v20::CPath& path, const wchar_t* prefix, uint32_t seed) {
  // Null is refused, but an empty prefix is passed on as it stands.
  if (!prefix) return false;
  return Private::_CNativeFiles().temp_file(path, prefix, seed);
}

bool CFileUtils::get_permissions(const v20::CPath& path, int& out) {
  return Private::_CNativeFiles().get_permissions(path, out);
}

bool CFileUtils::set_permissions(const v20::CPath& path, int permissions) {
  return Private::_CNativeFiles().set_permissions(path, permissions);
}

bool CFileUtils::is_locked(const v20::CPath& path) {
  return Private::_CNativeFiles().is_locked(path);
}

bool CFileUtils::lock(const v20::CPath& path, bool lock) {
  return Private::_CNativeFiles().lock(path, lock);
}

}  // namespace Ovalith::CP
