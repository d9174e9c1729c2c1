/*
 * Supplies the neutral behaviour of a set of groups: the operations refuse, report nothing found
 * or do nothing, so a derived set overrides just what it supports. The helpers at the end ask the
 * window and the bus questions through Message, which adds a trailer to the parameters and relays
 * them to the dispatcher.
 */
#include "app/groups/CGroupSetController.h"

#include "app/core/Controllers/MessageCodes.h"
#include "app/groups/CGroupController.h"

CGroupSetController::~CGroupSetController() = default;

// Zero counts as a no: CGroupController::_target_set_for refuses a set that answers
// kTakesGroupType this way, so a set must override this to receive new groups.
std::int64_t CGroupSetController::GetProperty(SetProperty, std::int64_t) {
  return 0;
}

std::int64_t CGroupSetController::GetSubPartProperty(std::int64_t, RowProperty, std::int64_t) {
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

// The output is nulled even on refusal, so the caller never reads a stale pointer. A reference
// already held there is overwritten, not released.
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

bool CGroupSetController::Click(std::int64_t, std::int64_t, bool) {
  return true;
}

// Drops the first argument, so a set that does not need it can override Click alone.
bool CGroupSetController::ClickEx(std::int64_t, std::int64_t code, std::int64_t kind,
                                  bool testOnly) {
  return Click(code, kind, testOnly);
}

bool CGroupSetController::GetDynamicMenu(std::int64_t,
                                         std::vector<Controller::dynamic_menu_item>&) {
  return false;
}

bool CGroupSetController::GetStatusMessage(std::int64_t, std::wstring& text) {
  text.clear();
  return true;
}

std::int64_t CGroupSetController::AcceptMessage(std::int64_t, Controller::ParameterVector*) {
  return 0;
}

// With `toPartCodes`, `value` goes in and the pair comes out of slots 2 and 3; on failure both are
// set to -1. In the other direction the pair is input, left unchanged, and the answer is the
// return value alone.
std::int64_t CGroupSetController::send_request_part_conversion(bool toPartCodes, std::int64_t value,
                                                               std::int64_t& first,
                                                               std::int64_t& second) {
  if (toPartCodes) {
    Controller::ParameterVector params{1, value};
    const std::int64_t answer = Message(Controller::WindowMsg::kPartConversion, &params, false);
    if (answer == -1 || params.size() < 4) {
      first = second = -1;
      return -1;
    }
    first = params[2];
    second = params[3];
    return answer;
  }
  Controller::ParameterVector params{0, first, second};
  return Message(Controller::WindowMsg::kPartConversion, &params, false);
}

bool CGroupSetController::is_displayed_group(std::int64_t subPart) {
  Controller::ParameterVector params;
  if (Message(Controller::BusMsg::kDisplayedGroup, &params, false) == 0) return false;
  // Behind the sender the bus appended: part, sub-part, answering controller.
  if (params.size() < 3) return false;
  // Counted from the end, because Message and the bus put their own entries in front. With six
  // entries `at` is 3: part at 3, sub-part at 4, controller at 5. Part and sub-part must both
  // match.
  const std::size_t at = params.size() - 3;
  return params[at] == GetPartCode() && params[at + 1] == subPart;
}

std::int64_t CGroupSetController::Message(std::int64_t code, Controller::ParameterVector* params,
                                          bool defer) {
  // Two code ranges are relayed: everything from the first broadcast code up, and the group
  // requests. Any other code gets -1, the same answer as having no dispatcher.
  const bool relayed = code >= Controller::kFirstBroadcastCode ||
                       (code >= Controller::WindowMsg::kFirstGroupRequest &&
                        code <= Controller::WindowMsg::kLastMoreGroupRequest);
  if (!m_dispatcher || !relayed) return -1;
  Controller::ParameterVector none;
  Controller::ParameterVector& vector = params ? *params : none;
  // The receiver finds the code last and the defer flag before it: {1, value} becomes {1, value,
  // 0, code}. The caller's own vector grows, so it needs rebuilding before another call.
  vector.push_back(defer ? 1 : 0);
  vector.push_back(code);
  return m_dispatcher->AcceptMessage(Controller::WindowMsg::kRelay, &vector);
}
