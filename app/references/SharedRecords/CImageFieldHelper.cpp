/*
 * Tracks the figure of a record being edited so that the store keeps only what the edit ends with.
 * Captures are noted in a list of added keys and a replaced figure by a flag; nothing is deleted
 * until CommitChanges or RevertChanges settles both against the revert frame. The destructor
 * reverts, so a save must commit before the helper goes.
 */
#include "app/references/SharedRecords/CImageFieldHelper.h"

#include <filesystem>

#include "pf/Workspace.h"

#include <cwctype>
#include <filesystem>
#include <system_error>

#include "HVServices/IWideStringImp.h"
#include "app/references/SharedRecords/Scrap.h"

namespace {

// Keys are compared without regard to case, so a key that differs only in case does not get its
// figure deleted.
bool SameKey(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::towlower(a[i]) != std::towlower(b[i])) return false;
  return true;
}

}  // namespace

CImageFieldHelper::CImageFieldHelper(Refloom::IImageCollection* collection, const std::wstring& key)
    : m_pCollection(collection) {
  _reset_revert_frame(key);
}

CImageFieldHelper::~CImageFieldHelper() {
  RevertChanges();
}

bool CImageFieldHelper::InsertImage(std::wstring& value, const std::wstring& path) {
  if (!m_pCollection || path.empty()) return false;
  Ovalith::CBasePtr<HVServices::IWideStringImp> key(
      HVServices::IWideStringImp::CreateInstance(L""));
  // A capture that reports success but gives no key counts as refused, and the value stays as it
  // was.
  if (!key || m_pCollection->CaptureImage(path.c_str(), key.get(), false) != 0 ||
      key->str().empty())
    return false;
  m_addedKeys.push_back(key->str());
  // The figure it replaces goes at the save, unless the save keeps it.
  if (!value.empty()) m_keyDeleted = true;
  value = key->str();
  return true;
}

bool CImageFieldHelper::KeyToPath(const std::wstring& key, std::wstring& path) const {
  path.clear();
  if (!m_pCollection || key.empty()) return false;
  Ovalith::CBasePtr<HVServices::IWideStringImp> text(
      HVServices::IWideStringImp::CreateInstance(L""));
  if (!text || m_pCollection->KeyToPath(key.c_str(), text.get()) != 0) return false;
  path = text->str();
  return !path.empty();
}

bool CImageFieldHelper::LaunchImage(const std::wstring& key) const {
  std::wstring path;
  if (!KeyToPath(key, path)) return false;
  // Only a file the desktop reports as opened counts as success.
  return pf::Workspace::shared().openFile(std::filesystem::path(path)) ==
         pf::Workspace::OpenResult::Opened;
}

bool CImageFieldHelper::CanConvert(const std::wstring& key) const {
  std::wstring path;
  std::error_code error;
  // The overload with an error code returns false instead of throwing when the file cannot be
  // examined.
  return KeyToPath(key, path) && std::filesystem::is_regular_file(path, error);
}

void CImageFieldHelper::_reset_revert_frame(const std::wstring& key) {
  m_revertFrame = key;
  m_keyDeleted = false;
}

void CImageFieldHelper::SetRevertFrame(const std::wstring& key) {
  // Unlike _reset_revert_frame this keeps the deletion flag and the added keys, so figures
  // captured before a sync are still settled by the later commit or revert.
  m_revertFrame = key;
}

void CImageFieldHelper::CommitChanges(const std::wstring& newKey) {
  // Example: the frame is A, the user inserts B, then C, and saves C. A is deleted here, B in the
  // loop below, and C becomes the frame.
  if (m_pCollection && m_keyDeleted && !m_revertFrame.empty() && !SameKey(m_revertFrame, newKey))
    (void)m_pCollection->DeleteImage(m_revertFrame.c_str(), AnyRecordsOnScrap());
  // Figures captured and replaced again before the save are nobody's.
  if (m_pCollection)
    for (const std::wstring& added : m_addedKeys)
      if (!SameKey(added, newKey) && !SameKey(added, m_revertFrame))
        (void)m_pCollection->DeleteImage(added.c_str(), AnyRecordsOnScrap());
  m_addedKeys.clear();
  _reset_revert_frame(newKey);
}

void CImageFieldHelper::RevertChanges() {
  // The frame's own key is spared, since the library's record still uses that figure.
  if (m_pCollection)
    for (const std::wstring& added : m_addedKeys)
      if (!SameKey(added, m_revertFrame))
        (void)m_pCollection->DeleteImage(added.c_str(), AnyRecordsOnScrap());
  m_addedKeys.clear();
  m_keyDeleted = false;
}
