/*
 * Holds a path, a platform file reference, or both, and derives the missing side on first request.
 * The two _make_ methods cache what they produce in mutable members and record the outcome in
 * m_status; the conversion operators turn their null into an exception, while get_fsspec turns it
 * into false.
 */
#include "foundation/CPHelpers2.0/CFSRefZadedozod.h"

#include <cerrno>

#include "foundation/CPHelpers2.0/CException.h"

namespace Ovalith::CP {

CFSRefZadedozod::CFSRefZadedozod(const v20::CPath& path) : m_path(path) {}

CFSRefZadedozod::CFSRefZadedozod(const pf::FileInfo& reference) : m_ref(reference) {}

// The pointer leads into m_ref, so it lives no longer than this object. Only success is cached:
// after a failure the next call tries again, but a reference once made is not refreshed.
const pf::FileInfo* CFSRefZadedozod::_make_FSRef() const {
  if (m_ref) return &*m_ref;
  if (!m_path || m_path->empty()) {
    m_status = kNoPath;
    return nullptr;
  }
  std::string utf8;
  if (m_path->copy_ansi_item_checked(v20::CPath::item_path, utf8, enc_utf8) !=
      conversion_status::ok) {
    m_status = kNoUtf8;
    return nullptr;
  }
  int error = 0;
  m_ref = pf::FileInfo::of(utf8, &error);
  if (!m_ref) {
    // ENOTDIR counts as not found too: it arises when a parent in the path is a plain file, so
    // nothing can exist below it.
    m_status = error == ENOENT || error == ENOTDIR ? kNotFound : kPlatformFailure;
    return nullptr;
  }
  m_status = 0;
  return &*m_ref;
}

const v20::CPath* CFSRefZadedozod::_make_path() const {
  if (m_path) return &*m_path;
  if (!m_ref) return nullptr;
  const std::string canonical = m_ref->canonicalPath();
  if (canonical.empty()) {
    m_status = kNotFound;
    return nullptr;
  }
  auto path = v20::CPath::from_utf8(canonical);
  if (!path) {
    m_status = kNoUtf8;
    return nullptr;
  }
  m_status = 0;
  m_path = std::move(*path);
  return &*m_path;
}

CFSRefZadedozod::operator const pf::FileInfo&() const {
  const pf::FileInfo* ref = _make_FSRef();
  if (!ref) throw CException(0);
  return *ref;
}

CFSRefZadedozod::operator const v20::CPath&() const {
  const v20::CPath* path = _make_path();
  if (!path) throw CException(0);
  return *path;
}

bool CFSRefZadedozod::get_fsspec(legacy_file_spec& out) const {
  const pf::FileInfo* ref = _make_FSRef();
  const v20::CPath* path = _make_path();
  if (!ref || !path) return false;
  v20::CPath parent;
  path->get_item(v20::CPath::item_parent, parent);
  std::string parentUtf8;
  if (parent.copy_ansi_item_checked(v20::CPath::item_path, parentUtf8, enc_utf8) !=
      conversion_status::ok)
    return false;
  auto parentInfo = pf::FileInfo::of(parentUtf8);
  if (!parentInfo) return false;
  // Written only after the last check that can fail, so a false result leaves `out` as it was.
  out.volume = ref->volume();
  out.parent = parentInfo->node();
  path->copy_unicode_item(v20::CPath::item_name, out.name);
  return true;
}

}  // namespace Ovalith::CP
