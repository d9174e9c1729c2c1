// The web calls that send local changes, one operation each, and the window's PDF viewers
// around a replaced file.
#include "app/core/Controllers/BusWire.h"
#include "app/library/controllers/CSyncController.h"
#include "app/sync/Sync/CSyncTask.h"
// The details hold the address of guids, not a copy, so the list must stay alive and in place
// until DoExpungeReferences returns. A failed SetInfo goes through ThrowOnError first, so the sync
// task isn't started with the list of an earlier call.
void CSyncController::_expunge_references(std::vector<std::string>& guids) {
  Transfer::ThrowOnError(m_pDetails->SetInfo(Transfer::kGUIDs, static_cast<void*>(&guids)));
  m_pSyncTask->DoExpungeReferences(m_pDetails.get());
}

void CSyncController::_expunge_group(const std::string& guid) {
  Transfer::ThrowOnError(m_pDetails->SetInfo(Transfer::akGUID, guid.c_str()));
  m_pSyncTask->DoExpungeGroup(m_pDetails.get());
}

void CSyncController::_expunge_groupset(const std::string& guid) {
  Transfer::ThrowOnError(m_pDetails->SetInfo(Transfer::akGUID, guid.c_str()));
  m_pSyncTask->DoExpungeGroupSet(m_pDetails.get());
}

void CSyncController::_expunge_resource(const std::string& guid) {
  Transfer::ThrowOnError(m_pDetails->SetInfo(Transfer::akGUID, guid.c_str()));
  m_pSyncTask->DoExpungeResource(m_pDetails.get());
}

// The record map is passed by address, so the sync task works on m_recordMap itself and the map
// must not be replaced during the call.
void CSyncController::_create_reference() {
  Transfer::ThrowOnError(
      m_pDetails->SetInfo(Transfer::kRecordMap, static_cast<void*>(&m_recordMap)));
  m_pSyncTask->DoCreateReference(m_pDetails.get());
}

void CSyncController::_update_reference() {
  Transfer::ThrowOnError(
      m_pDetails->SetInfo(Transfer::kRecordMap, static_cast<void*>(&m_recordMap)));
  m_pSyncTask->DoUpdateReference(m_pDetails.get());
}
