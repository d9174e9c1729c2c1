#include "app/groups/CGroupSetController.h"

#include "app/core/Controllers/MessageCodes.h"
#include "app/groups/CGroupController.h"

CGroupSetController::~CGroupSetController() = default;

std::int64_t CGroupSetController::GetProperty(std::int64_t, std::int64_t) {
  return 0;
}

std::int64_t CGroupSetController::GetSubPartProperty(std::int64_t, std::int64_t, std::int64_t) {
  return 0;
}

void CGroupSetController::Initialize(HVServices::IGroups*) {}

bool CGroupSetController::Flush() {
  return true;
}

std::int64_t CGroupSetController::AddGroup(const std::string&) {
  return kNotInSet;
}

bool CGroupSetController::AcceptRecords(std::int64_t, HVServices::IRecordList*, bool) {
  return false;
}

bool CGroupSetController::ClearRecords(std::int64_t) {
  return false;
}

bool CGroupSetController::ForgetGroup(std::int64_t, bool) {
  return false;
}

void CGroupSetController::RefreshSet() {}

bool CGroupSetController::RemoveGroup(std::int64_t, bool) {
  return false;
}

bool CGroupSetController::RemoveRecords(std::int64_t, HVServices::IRecordList*, bool, bool) {
  return false;
}

bool CGroupSetController::RenameGroup(std::int64_t, const std::wstring&) {
  return false;
}

bool CGroupSetController::ReplaceRecords(std::int64_t, HVServices::IRecordList*) {
  return false;
}

bool CGroupSetController::GetRecords(std::int64_t, HVServices::IRecordList** records) {
  if (records) *records = nullptr;
  return false;
}

bool CGroupSetController::GetSetRecords(HVServices::IRecordList** records) {
  if (records) *records = nullptr;
  return false;
}

std::int64_t CGroupSetController::GetSubPartFromName(const std::wstring&) {
  return kNotInSet;
}

void CGroupSetController::OnGroupDeleted(const char*, bool) {}

std::int64_t CGroupSetController::Message(std::int64_t code, Controller::ParameterVector* params,
                                          bool defer) {
  const bool relayed =
      code >= Controller::kFirstBroadcastCode ||
      (code >= CGroupController::kFirstOwnCode && code <= CGroupController::kLastOwnCode);
  if (!m_dispatcher || !relayed) return -1;
  Controller::ParameterVector none;
  Controller::ParameterVector& vector = params ? *params : none;
  vector.push_back(defer ? 1 : 0);
  vector.push_back(code);
  return m_dispatcher->AcceptMessage(Controller::WindowMsg::kRelay, &vector);
}
