/*
 * Turns the outcome of a full-text search into library changes and group messages. The callbacks
 * that deliver a result first check that the reference still exists, store the file or URL if
 * there is one, and only then report it. Reports go through PutRecord, which wraps the one id in a
 * record list, and PutList, which packs and sends the message. A failure thrown while a result is
 * stored or reported is logged and ends there.
 */
#include "app/references/FindFullText/CFullTextRecsHelper.h"

#include "HVServices/IDatabaseService.h"
#include "HVServices/IString.h"
#include "Ovalith/CBasePtr.h"
#include "app/core/Controllers/BusMessages.h"
#include "app/core/Controllers/MessageCodes.h"
#include "app/core/Services/EngineServices.h"
#include "foundation/Common/CaughtFailure.h"

CFullTextRecsHelper::~CFullTextRecsHelper() {
  // The scheduler keeps no sink that is gone.
  CFindFullTextTasks::CancelTasksForSink(this);
}

void CFullTextRecsHelper::PutList(std::int64_t code, HVServices::IRecordList* records,
                                  GroupCode group) {
  if (!m_library) return;
  Controller::ParameterVector params = Controller::FindFullTextGroupMsg{records, group}.Pack();
  m_library->NotifyGroups(code, params);
}

void CFullTextRecsHelper::PutRecord(std::int64_t code, const std::string& recordId,
                                    GroupCode group) {
  HVServices::IDatabaseService* service = GetDatabaseService();
  Ovalith::CBasePtr<HVServices::IRecordList> list;
  if (!m_library || !service || service->CreateRecordList(list.Out()) != 0 || !list) return;
  // OnRecComplete comes here without a check of its own, so this test keeps the id of a deleted
  // reference out of the list. The message goes out either way.
  if (!recordId.empty() && m_library->RecordExists(recordId))
    (void)list->AddRecordKey(recordId.c_str());
  PutList(code, list.get(), group);
}

void CFullTextRecsHelper::AddToSearchAutogroup(HVServices::IRecordList* records) {
  // An empty batch returns before the pause flag is touched, so a paused search stays paused.
  if (!records || records->GetCount() <= 0) return;
  m_paused = false;
  PutList(Controller::WindowMsg::kAddToFindFullTextGroup, records, kSearching);
}

bool CFullTextRecsHelper::OnGetRec(const std::string& recordId, OZRecord& record,
                                   std::string& queryText) {
  // Cleared before the checks, so an early return leaves no query text from an earlier reference.
  queryText.clear();
  if (!m_library || !m_library->RecordExists(recordId)) return false;
  try {
    return m_library->LoadRecord(recordId, record, queryText);
  } catch (...) {
    Common::LogCaughtOnce();
    return false;
  }
}

bool CFullTextRecsHelper::OnAttachFile(const std::string& recordId, const std::wstring& fileName,
                                       const std::wstring& url, const char* data, long length,
                                       bool alreadyAttached) {
  try {
    if (!m_library || !m_library->RecordExists(recordId)) return false;
    // With alreadyAttached set nothing is stored again, but the reference still moves into the
    // found-PDF group.
    if (!alreadyAttached && !m_library->AttachFullTextFile(recordId, fileName, url, data, length))
      return false;
    PutRecord(Controller::WindowMsg::kAddToFindFullTextGroup, recordId, kFoundPdf);
    return true;
  } catch (...) {
    Common::LogCaughtOnce();
    return false;
  }
}

bool CFullTextRecsHelper::OnAttachUrl(const std::string& recordId, const std::wstring& url) {
  try {
    // A URL the record holds already is no finding of this search.
    if (!m_library || !m_library->RecordExists(recordId) || !m_library->AttachUrl(recordId, url))
      return false;
    PutRecord(Controller::WindowMsg::kAddToFindFullTextGroup, recordId, kFoundUrl);
    return true;
  } catch (...) {
    Common::LogCaughtOnce();
    return false;
  }
}

void CFullTextRecsHelper::OnNotFound(const std::string& recordId) {
  try {
    if (m_library && m_library->RecordExists(recordId))
      PutRecord(Controller::WindowMsg::kAddToFindFullTextGroup, recordId, kNotFound);
  } catch (...) {
    Common::LogCaughtOnce();
  }
}

void CFullTextRecsHelper::OnRecComplete(const std::string& recordId, bool) {
  try {
    // The flag is ignored: the result callbacks only add to a result group, so the reference has
    // to be taken out of the searching group here, whatever the outcome.
    PutRecord(Controller::WindowMsg::kRemoveFromFindFullTextGroup, recordId, kSearching);
  } catch (...) {
    Common::LogCaughtOnce();
  }
}

void CFullTextRecsHelper::OnComplete() {
  if (!m_library) return;
  try {
    // Deleting a group takes the group code alone, without a record list, so this does not go
    // through PutList.
    Controller::ParameterVector params{kSearching};
    m_library->NotifyGroups(Controller::WindowMsg::kRemoveFindFullTextGroup, params);
  } catch (...) {
    Common::LogCaught();
  }
}
