/*
 * Delays deleting a record's former image until the edit is committed. The revert frame holds the
 * key to fall back on, and a commit makes the new key the next frame.
 */
#include "app/library/SharedRecords/CImageFieldHelper.h"

#include <cwctype>

#include "app/library/SharedRecords/Scrap.h"

namespace {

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

void CImageFieldHelper::_reset_revert_frame(const std::wstring& key) {
  m_revertFrame = key;
  m_keyDeleted = false;
}

void CImageFieldHelper::SetRevertFrame(const std::wstring& key) {
  m_revertFrame = key;
}

void CImageFieldHelper::CommitChanges(const std::wstring& newKey) {
  // The old image goes only if it was marked deleted and the new key names another one; keys
  // differing just in case count as the same image.
  if (m_pCollection && m_keyDeleted && !m_revertFrame.empty() && !SameKey(m_revertFrame, newKey))
    (void)m_pCollection->DeleteImage(m_revertFrame.c_str(), AnyRecordsOnScrap());
  _reset_revert_frame(newKey);
}

void CImageFieldHelper::RevertChanges() {
  // Dropping the mark keeps a later commit from deleting the image.
  m_keyDeleted = false;
}
