/*
 * Walks the entries of a folder and hands folder create, remove, copy and lock to the native
 * layer. begin() opens a reader, keeps it in m_handles and gives the iterator a raw pointer to it;
 * _get_next then pulls names through that pointer. Iterators compare by current path alone, so an
 * empty path marks the end.
 */
#include "foundation/CPHelpers2.0/CDir.h"

#include "foundation/CPHelpers2.0/CFileUtils.h"
#include "foundation/CPHelpers2.0/_CNativeDir.h"

namespace Ovalith::CP {

CDir::iterator::iterator(pf::FileOps::FolderReader* handle, const std::wstring* folder)
    : m_handle(handle), m_folder(folder) {}

void CDir::iterator::_get_next(int count) {
  const Private::_CNativeDir native;
  for (; count > 0; --count) {
    std::wstring name;
    if (!m_handle || !m_folder || !native.next_file_iter(m_handle, name)) {
      // Out of entries: the handle stays open on the folder object's stack.
      m_current = v20::CPath();
      // With the handle null, later advances stop here again without asking the finished reader.
      m_handle = nullptr;
      return;
    }
    // Starts from the folder again, because append adds to what is there and would otherwise chain
    // one entry's name onto the last.
    m_current = v20::CPath(*m_folder);
    m_current.append(name);
  }
}

CDir::CDir(const v20::CPath& path) : m_path(path) {}

CDir::~CDir() {
  while (!m_handles.empty())
    m_handles.pop_back();  // the last opened closes first
}

CDir::iterator CDir::begin() {
  const Private::_CNativeDir native;
  std::wstring name;
  auto handle = native.start_file_iter(m_path, name);
  if (!handle) return end();
  // Takes the raw pointer before the move empties `handle`; the reader itself stays put, even when
  // m_handles grows.
  iterator it(handle.get(), m_path.get_ptr());
  m_handles.push_back(std::move(handle));
  it.m_current = m_path;
  it.m_current.append(name);
  return it;
}

bool CDir::create(const v20::CPath& path, bool recursive) {
  return Private::_CNativeDir().create(path, recursive);
}

bool CDir::remove(const v20::CPath& path) {
  return Private::_CNativeDir().remove(path);
}

bool CDir::copy(const v20::CPath& source, const v20::CPath& destination, bool overwrite) {
  return Private::_CNativeDir().copy(source, destination, overwrite);
}

bool CDir::lock(const v20::CPath& path, bool lock, bool recursive) {
  if (!recursive) return CFileUtils::lock(path, lock);
  const Private::_CNativeDir native;
  const auto routine = native.get_native_lock_implementation();
  if (!routine) return _lock(path, lock);
  const auto ref = Private::_native_path(path);
  return ref && routine(*ref, lock);
}

}  // namespace Ovalith::CP
