/*
 * Performs the single-item operations behind CFileUtils: copying, removing, renaming, measuring,
 * locking, setting permissions and choosing temporary names. The class methods convert each CPath
 * with _native_path and refuse paths that have no native form; the free functions take references
 * that are already converted, and the folder code uses _lock and _is_locked as well. A lock is
 * either the immutable attribute or, as a substitute, the absence of all write permissions, and
 * both functions accept either form.
 */
#include "foundation/CPHelpers2.0/_CNativeFiles.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "foundation/CPHelpers2.0/CSystemPath.h"
#include "foundation/CPHelpers2.0/_CNativeDir.h"
#include "pf/FileInfo.h"
#include "pf/FileOps.h"

namespace Ovalith::CP::Private {

namespace {

// The errors that say the immutable attribute is not to be had here, so the
// write permissions stand in for it.
bool noImmutableHere(int error) {
  return error == ENOTTY || error == EOPNOTSUPP || error == ENOTSUP || error == EPERM ||
         error == EINVAL || error == ENOSYS || error == EACCES;
}

}  // namespace

_CNativeFiles::~_CNativeFiles() = default;

uint32_t _tick_count() {
  timespec now{};
  ::clock_gettime(CLOCK_BOOTTIME, &now);
  // Seconds and nanoseconds are scaled separately in 64 bits, since 999999999 * 60 would not fit
  // in 32. An uptime of 2.5 seconds gives 120 + 30 = 150. The narrowing on return wraps to 0 after
  // about 828 days, so the value serves as a varying seed and not as a lasting clock.
  const uint64_t ticks =
      static_cast<uint64_t>(now.tv_sec) * 60 + static_cast<uint64_t>(now.tv_nsec) * 60 / 1000000000;
  return static_cast<uint32_t>(ticks);
}

bool _is_locked(const std::string& ref) {
  const auto info = pf::FileInfo::of(ref);
  // Mask 0222 covers write permission for owner, group and others. Mode 0444 counts as locked,
  // while 0644 leaves 0200 and does not. An item that cannot be examined counts as not locked.
  return info && (info->isImmutable() || (info->permissions() & 0222) == 0);
}

bool _lock(const std::string& ref, bool lock) {
  const auto info = pf::FileInfo::of(ref);
  if (!info) return false;
  const bool locked = info->isImmutable() || (info->permissions() & 0222) == 0;
  if (locked == lock) return true;
  pf::FileOps& ops = pf::FileOps::current();
  if (lock) {
    const int rc = ops.setImmutable(ref, true);
    if (rc == 0) return true;
    // Only errors that point to a missing feature or privilege lead to the permission fallback;
    // others, such as an I/O error, are reported as failure.
    if (!noImmutableHere(rc)) return false;
    return ops.setPermissions(ref, info->permissions() & ~mode_t{0222}) == 0;
  }
  // The attribute has to go first, because the system refuses permission changes on an immutable
  // item.
  if (info->isImmutable() && ops.setImmutable(ref, false) != 0) return false;
  // Only the owner's write bit is given back. A file locked from 0664 became 0444 and is unlocked
  // to 0644, since the earlier mode is not recorded.
  if ((info->permissions() & 0222) == 0 &&
      ops.setPermissions(ref, info->permissions() | mode_t{0200}) != 0)
    return false;
  return true;
}

bool _copy(const std::string& sourceRef, const std::string& destinationRef) {
  return pf::FileOps::current().copyFile(sourceRef, destinationRef) == 0;
}

bool _is_same_filename(const v20::CPath& path, const std::wstring& name) {
  std::wstring own;
  path.copy_unicode_item(v20::CPath::item_name, own);
  return own == name;
}

// Both outputs are meaningful only when the result is true, because parentRef is already set when
// an empty name makes the call fail.
bool _path_pieces(const v20::CPath& path, std::string& parentRef, std::wstring& name) {
  v20::CPath parent;
  path.get_item(v20::CPath::item_parent, parent);
  const auto ref = _native_path(parent);
  if (!ref) return false;
  const auto info = pf::FileInfo::of(*ref);
  if (!info || !info->isFolder()) return false;
  parentRef = *ref;
  path.copy_unicode_item(v20::CPath::item_name, name);
  return !name.empty();
}

bool _get_temp_name(const std::string& folderRef, const std::wstring& prefix, uint32_t seed,
                    std::wstring& name) {
  for (uint32_t attempt = 0; attempt < 1000; ++attempt) {
    wchar_t digits[16];
    // Candidates count down from the seed: 0x1a2b gives "00001a2b", then "00001a2a". The
    // subtraction is done in 32 bits before the cast, so going below 0 wraps to "ffffffff" and the
    // number stays at eight digits.
    std::swprintf(digits, 16, kwszUniquePattern, static_cast<unsigned long>(seed - attempt));
    const std::wstring candidate = prefix + digits;
    std::string bytes;
    if (CStringZadedozod::checked_to_narrow(candidate, enc_utf8, 0, bytes) != conversion_status::ok)
      return false;
    const std::string ref = folderRef.back() == '/' ? folderRef + bytes : folderRef + "/" + bytes;
    int error = 0;
    // ofLink is used so that a link with a missing target also counts as taken.
    if (pf::FileInfo::ofLink(ref, &error)) continue;  // taken
    // Only ENOENT shows that the name is free. With another error, such as a denied search,
    // nothing is known about it.
    if (error != ENOENT) return false;
    name = candidate;
    return true;
  }
  return false;
}

bool _CNativeFiles::copy(const v20::CPath& source, const v20::CPath& destination,
                         bool overwrite) const {
  if (source == destination) return false;
  const auto from = _native_path(source);
  const auto to = _native_path(destination);
  if (!from || !to) return false;
  const auto src = pf::FileInfo::of(*from);
  if (!src || src->isFolder()) return false;
  const auto dst = pf::FileInfo::ofLink(*to);
  // Without overwrite, anything at the destination blocks the copy, even a link that leads
  // nowhere.
  if (!overwrite) return !dst && _copy(*from, *to);
  if (dst) {
    // Another spelling of the source (or a link to it) is the source itself:
    // replacing it would destroy what is being copied.
    if (auto target = pf::FileInfo::of(*to); target && *target == *src) return false;
    if (dst->isFolder()) return false;
  }
  return pf::FileOps::current().copyFileReplacing(*from, *to) == 0;
}

bool _CNativeFiles::remove(const v20::CPath& path) const {
  const auto ref = _native_path(path);
  return ref && pf::FileOps::current().removeFile(*ref) == 0;
}

bool _CNativeFiles::rename(const v20::CPath& source, const v20::CPath& destination) const {
  if (source == destination) return false;
  const auto from = _native_path(source);
  const auto to = _native_path(destination);
  // The source is looked up with ofLink, so a link whose target is gone can still be renamed.
  if (!from || !to || !pf::FileInfo::ofLink(*from)) return false;
  std::string parentRef;
  std::wstring name;
  // Called only for its check that the destination's parent is a reachable folder and that the
  // name is not empty; the two pieces are not used further.
  if (!_path_pieces(destination, parentRef, name)) return false;
  return pf::FileOps::current().moveNoReplace(*from, *to) == 0;
}

bool _CNativeFiles::size(const v20::CPath& path, int64_t& out) const {
  out = 0;
  const auto ref = _native_path(path);
  if (!ref) return false;
  int error = 0;
  const auto info = pf::FileInfo::of(*ref, &error);
  if (!info) {
    // The output separates the failures: 0 for a missing item, a folder or a path without native
    // form, and -1 when the item could not be examined for another reason. ENOTDIR means that a
    // file stands where the path needs a folder, so the item cannot exist.
    if (error != ENOENT && error != ENOTDIR) out = -1;
    return false;
  }
  if (info->isFolder()) return false;
  out = static_cast<int64_t>(info->size());
  return true;
}

bool _CNativeFiles::temp_file(v20::CPath& path, const std::wstring& prefix, uint32_t seed) const {
  // The prefix is part of one name: a separator would reach into another folder.
  if (prefix.find(L'/') != std::wstring::npos) return false;
  // The path is both input and output: it names the folder, or is empty for the temporary folder,
  // and receives the full path. It is assigned only at the end, so a failure leaves it unchanged.
  // A seed of 0 asks for the tick count.
  const v20::CPath folder = path.empty() ? v20::CPath(CSystemPath(CSystemPath::sys_temp)) : path;
  const auto folderRef = _native_path(folder);
  if (!folderRef) return false;
  const auto info = pf::FileInfo::of(*folderRef);
  if (!info || !info->isFolder()) return false;
  std::wstring name;
  if (!_get_temp_name(*folderRef, prefix, seed != 0 ? seed : _tick_count(), name)) return false;
  v20::CPath result = folder;
  result.append(name);
  if (result.empty()) return false;
  path = result;
  return true;
}

bool _CNativeFiles::get_permissions(const v20::CPath& path, int& out) const {
  const auto ref = _native_path(path);
  if (!ref) return false;
  const auto info = pf::FileInfo::of(*ref);
  if (!info) return false;
  // 0x1FF is octal 0777, the nine read, write and execute bits.
  out = static_cast<int>(info->permissions() & 0x1FF);
  return true;
}

bool _CNativeFiles::set_permissions(const v20::CPath& path, int permissions) const {
  const auto ref = _native_path(path);
  if (!ref) return false;
  const auto info = pf::FileInfo::of(*ref);
  if (!info) return false;
  // Bits above the nine are taken from the item and not from the caller. Setting 0644 on an item
  // with mode 04755 gives 04644.
  const mode_t mode =
      (info->permissions() & ~mode_t{0x1FF}) | (static_cast<mode_t>(permissions) & 0x1FF);
  return pf::FileOps::current().setPermissions(*ref, mode) == 0;
}

// A path without native form reads as not locked, the same answer as for an unlocked item.
bool _CNativeFiles::is_locked(const v20::CPath& path) const {
  const auto ref = _native_path(path);
  return ref && _is_locked(*ref);
}

bool _CNativeFiles::lock(const v20::CPath& path, bool lock) const {
  const auto ref = _native_path(path);
  return ref && _lock(*ref, lock);
}

}  // namespace Ovalith::CP::Private
