#include "app/references/FindFullText/CFullTextRecsHelper.h"

#include "HVServices/IString.h"
#include "Ovalith/CBasePtr.h"

CFullTextRecsHelper::~CFullTextRecsHelper() {
  // The scheduler keeps no sink that is gone.
  CFindFullTextTasks::CancelTasksForSink(this);
}

void CFullTextRecsHelper::AddToSearchAutogroup(HVServices::IRecordList* records) {
  if (!records || records->GetCount() <= 0) return;
  m_paused = false;
  for (std::int64_t i = 0; i < records->GetCount(); ++i) {
    Ovalith::CBasePtr<HVServices::IString> key;
    if (records->GetRecordKey(i, key.Out()) == 0 && key && key->c_str())
      m_groups[kSearching - 1].insert(key->c_str());
  }
  if (m_library) m_library->GroupsChanged();
}

void CFullTextRecsHelper::Move(const std::string& recordId, GroupCode code) {
  // A reference found again sits in one result group only.
  for (int other : {kFoundPdf, kFoundUrl, kNotFound})
    if (other != code) m_groups[other - 1].erase(recordId);
  m_groups[code - 1].insert(recordId);
  if (m_library) m_library->GroupsChanged();
}

bool CFullTextRecsHelper::OnGetRec(const std::string& recordId, OZRecord& record,
                                   std::string& queryText) {
  queryText.clear();
  if (!m_library || !m_library->RecordExists(recordId)) return false;
  try {
    return m_library->LoadRecord(recordId, record, queryText);
  } catch (...) {
    return false;
  }
}

bool CFullTextRecsHelper::OnAttachFile(const std::string& recordId, const std::wstring& fileName,
                                       const std::wstring& url, const char* data, long length,
                                       bool alreadyAttached) {
  if (!m_library || !m_library->RecordExists(recordId)) return false;
  if (!alreadyAttached && !m_library->AttachFullTextFile(recordId, fileName, url, data, length))
    return false;
  Move(recordId, kFoundPdf);
  return true;
}

bool CFullTextRecsHelper::OnAttachUrl(const std::string& recordId, const std::wstring& url) {
  if (!m_library || !m_library->RecordExists(recordId) || !m_library->AttachUrl(recordId, url))
    return false;
  Move(recordId, kFoundUrl);
  return true;
}

void CFullTextRecsHelper::OnNotFound(const std::string& recordId) {
  if (m_library && m_library->RecordExists(recordId)) Move(recordId, kNotFound);
}

void CFullTextRecsHelper::OnRecComplete(const std::string& recordId, bool) {
  if (m_groups[kSearching - 1].erase(recordId) != 0 && m_library) m_library->GroupsChanged();
}

void CFullTextRecsHelper::OnComplete() {
  m_groups[kSearching - 1].clear();
  if (m_library) m_library->GroupsChanged();
}

void CFullTextRecsHelper::RemoveAllGroups() {
  for (auto& group : m_groups)
    group.clear();
  if (m_library) m_library->GroupsChanged();
}
