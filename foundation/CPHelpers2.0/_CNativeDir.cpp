/*
 * Walks, creates, copies, removes and locks folders for CDir, with pf::FileOps making the changes
 * and pf::FileInfo answering the lookups. _native_path first turns a CPath into a UTF-8 reference,
 * and removal and native locking then recurse on such strings. Both follow one pattern:
 * _obtain_children takes a snapshot of a folder, its children are handled, and the folder itself
 * comes last. The first failure ends the walk, and what was changed before it stays changed.
 */
#include "foundation/CPHelpers2.0/_CNativeDir.h"

#include <cerrno>
#include <cstdlib>

#include "foundation/CPHelpers2.0/CDir.h"
#include "foundation/CPHelpers2.0/CException.h"
#include "foundation/CPHelpers2.0/CFileUtils.h"
#include "foundation/CPHelpers2.0/_CNativeFiles.h"
#include "pf/FileInfo.h"

namespace Ovalith::CP::Private {

namespace {

// The folder must not be empty, because back() is undefined on an empty string. "/" and "opt" give
// "/opt", while "/srv" and "a" give "/srv/a".
std::string joinRef(const std::string& folder, const std::string& name) {
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::optional<std::wstring> decodeName(const std::string& bytes) {
  std::wstring out;
  if (CStringZadedozod::checked_to_wide(bytes, enc_utf8, 0, out) != conversion_status::ok)
    return std::nullopt;
  return out;
}

// The real location of a path, resolving the folder that would hold it when
// the item itself does not exist yet.
std::string resolved(const std::string& ref) {
  // With a null buffer realpath allocates the result itself, so it has to be released with free.
  if (char* real = ::realpath(ref.c_str(), nullptr)) {
    std::string out(real);
    std::free(real);
    return out;
  }
  const size_t slash = ref.find_last_of('/');
  if (slash == std::string::npos) return ref;
  // For an item directly under the root, such as "/new", the slash is at 0 and the substring would
  // be empty, so the parent is spelled out.
  const std::string parent = slash == 0 ? "/" : ref.substr(0, slash);
  if (char* real = ::realpath(parent.c_str(), nullptr)) {
    std::string out(real);
    std::free(real);
    return joinRef(out, ref.substr(slash + 1));
  }
  return ref;
}

// The character after the prefix must be a slash, or the prefix must end in one. "/a/b" is inside
// "/a", but "/ab" is not, although it begins with the same two characters. Equal paths count as
// inside.
bool inside(const std::string& inner, const std::string& outer) {
  return inner == outer ||
         (inner.size() > outer.size() && inner.compare(0, outer.size(), outer) == 0 &&
          (outer.back() == '/' || inner[outer.size()] == '/'));
}

}  // namespace

// An empty path also yields nothing, so a caller that gets a value can rely on it having at least
// one character, as joinRef needs.
std::optional<std::string> _native_path(const v20::CPath& path) {
  std::string out;
  if (path.copy_ansi_item_checked(v20::CPath::item_path, out, enc_utf8) != conversion_status::ok ||
      out.empty())
    return std::nullopt;
  return out;
}

_CNativeDir::~_CNativeDir() = default;

// Delivers the first name together with the reader. A null result means either that the folder
// could not be opened or that it holds no name that can be decoded; the caller cannot tell which.
std::unique_ptr<pf::FileOps::FolderReader> _CNativeDir::start_file_iter(const v20::CPath& path,
                                                                        std::wstring& name) const {
  const auto ref = _native_path(path);
  if (!ref) return nullptr;
  auto reader = pf::FileOps::current().openFolder(*ref, nullptr);
  if (!reader) return nullptr;
  if (!next_file_iter(reader.get(), name)) return nullptr;  // empty: closed again
  return reader;
}

bool _CNativeDir::next_file_iter(pf::FileOps::FolderReader* handle, std::wstring& name) const {
  if (!handle) return false;
  std::string bytes;
  // Entries whose bytes do not decode as UTF-8 are skipped, so they do not end the iteration. At
  // the end the caller's name is left as it was.
  while (handle->next(bytes)) {
    if (auto decoded = decodeName(bytes)) {
      name = std::move(*decoded);
      return true;
    }
  }
  return false;
}

void _CNativeDir::end_file_iter(std::unique_ptr<pf::FileOps::FolderReader> handle) const {
  handle.reset();
}

bool _CNativeDir::create(const v20::CPath& path, bool recursive) const {
  if (path.empty()) return false;
  if (recursive) return _create(path);
  v20::CPath parent;
  path.get_item(v20::CPath::item_parent, parent);
  const auto parentRef = _native_path(parent);
  // Without recursion a missing parent is reported by an exception, whereas the other failures
  // here return false.
  if (!parentRef || !pf::FileInfo::of(*parentRef)) throw CException(0);
  std::wstring name;
  path.copy_unicode_item(v20::CPath::item_name, name);
  std::string made;
  return _create_dir(*parentRef, name, made);
}

bool _CNativeDir::remove(const v20::CPath& path) const {
  const auto ref = _native_path(path);
  if (!ref) return false;
  // A link to a folder is not the folder: its target is never emptied.
  const auto info = pf::FileInfo::ofLink(*ref);
  if (!info || !info->isFolder()) return false;
  return _remove_directory(*ref);
}

bool _CNativeDir::copy(const v20::CPath& source, const v20::CPath& destination,
                       bool overwrite) const {
  if (source == destination) return false;
  const auto from = _native_path(source);
  const auto to = _native_path(destination);
  if (!from || !to) return false;
  // Copying a folder into itself never ends, and replacing a folder that holds
  // the source would remove the source first.
  const std::string realFrom = resolved(*from), realTo = resolved(*to);
  // Both directions are tested on resolved paths, so a link or a ".." in either spelling does not
  // hide that one folder contains the other.
  if (inside(realTo, realFrom) || inside(realFrom, realTo)) return false;
  if (overwrite) {
    if (auto existing = pf::FileInfo::ofLink(*to); existing && existing->isFolder())
      (void)_remove_directory(*to);
  }
  // Whatever still occupies the destination stops the copy: a file, a link, or a folder that was
  // not fully removed. That is why the result of the removal above can be ignored. ofLink looks at
  // the link itself, so a link with a missing target counts as occupying the place too.
  if (!pf::FileInfo::of(*from) || pf::FileInfo::ofLink(*to)) return false;
  return pf::FileOps::current().copyTree(*from, *to) == 0;
}

// Static, so that its address fits the plain function pointer lock_routine.
bool _CNativeDir::lock_directory(const std::string& ref, bool lock) {
  return _lock_directory(ref, lock);
}

bool _obtain_children(const std::string& ref, childArray& children, bool names) {
  children.clear();
  auto list = pf::FileOps::current().list(ref, nullptr);
  if (!list) return false;
  for (const std::string& name : *list) {
    childItem child;
    child.ref = joinRef(ref, name);
    const auto info = pf::FileInfo::ofLink(child.ref);
    // The list is all or nothing: one child that cannot be examined empties it, so callers do not
    // act on part of a folder.
    if (!info) {
      children.free_names();
      children.clear();
      return false;
    }
    if (info->isFolder()) child.flags |= childItem::kFolder;
    // _is_locked looks through a link at its target, so links are left out and the flag describes
    // the child itself.
    if (!info->isLink() && _is_locked(child.ref)) child.flags |= childItem::kLocked;
    if (names && info->isFolder()) child.name = decodeName(name);
    children.push_back(std::move(child));
  }
  return true;
}

bool _remove_children(const childArray& children) {
  for (const childItem& child : children) {
    // The flag comes from ofLink, so a link to a folder is deleted as a link and its target is not
    // entered.
    const bool ok = (child.flags & childItem::kFolder)
                        ? _remove_directory(child.ref)
                        : pf::FileOps::current().removeFile(child.ref) == 0;
    if (!ok) return false;
  }
  return true;
}

bool _remove_directory(const std::string& ref) {
  childArray children;
  if (!_obtain_children(ref, children, false)) return false;
  if (!_remove_children(children)) return false;
  return pf::FileOps::current().removeEmptyFolder(ref) == 0;
}

bool _lock_children(const childArray& children, bool lock) {
  for (const childItem& child : children) {
    bool ok;
    if (child.flags & childItem::kFolder) {
      ok = _lock_directory(child.ref, lock);
    } else {
      // A link has no lock of its own here; following it could lock an item
      // outside the folder.
      const auto info = pf::FileInfo::ofLink(child.ref);
      ok = info && (info->isLink() || _lock(child.ref, lock));
    }
    if (!ok) return false;
  }
  return true;
}

bool _lock_directory(const std::string& ref, bool lock) {
  childArray children;
  if (!_obtain_children(ref, children, false)) return false;
  if (!_lock_children(children, lock)) return false;
  // The folder comes last, so a failure among the children leaves its own lock as it was.
  return _lock(ref, lock);
}

bool _create_dir(const std::string& parentRef, const std::wstring& name, std::string& newRef) {
  std::string bytes;
  // A slash in the name would place the new folder somewhere other than directly in parentRef.
  if (name.empty() ||
      CStringZadedozod::checked_to_narrow(name, enc_utf8, 0, bytes) != conversion_status::ok ||
      bytes.find('/') != std::string::npos)
    return false;
  const std::string ref = joinRef(parentRef, bytes);
  if (pf::FileOps::current().makeFolder(ref) != 0) return false;
  newRef = ref;
  return true;
}

}  // namespace Ovalith::CP::Private

namespace Ovalith::CP {

bool _create(const v20::CPath& path) {
  const auto ref = Private::_native_path(path);
  if (!ref) return false;
  if (pf::FileInfo::ofLink(*ref)) return true;  // any existing item will do
  v20::CPath parent;
  path.get_item(v20::CPath::item_parent, parent);
  // Recursion climbs until it meets an existing item, then makes the folders on the way back. If
  // only "/a" exists, "/a/b/c" first makes "/a/b", then "/a/b/c". A parent that is empty or equal
  // to the path itself means there is nothing left to climb to.
  if (parent.empty() || parent == path || !_create(parent)) return false;
  const int rc = pf::FileOps::current().makeFolder(*ref);
  // Another process may have made the folder since the check above, so finding it there now counts
  // as success.
  return rc == 0 || (rc == EEXIST && pf::FileInfo::ofLink(*ref));
}

// Goes through CDir and CFileUtils instead of native references, but likewise treats the contents
// before the folder itself.
bool _lock(const v20::CPath& path, bool lock) {
  CDir dir(path);
  for (auto it = dir.begin(); it != dir.end(); ++it) {
    const bool ok = it->is_directory() ? _lock(*it, lock) : CFileUtils::lock(*it, lock);
    if (!ok) return false;
  }
  return CFileUtils::lock(path, lock);
}

}  // namespace Ovalith::CP
