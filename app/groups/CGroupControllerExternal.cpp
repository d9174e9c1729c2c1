// Group sets whose commands the engine supplies: a process-wide registry of callbacks by set
// id, and the two commands (Transfer to Desktop and Transfer to Web) routed to them.
#include <algorithm>
#include <cctype>
#include <map>
#include <string>

#include "HVServices/IDatabase.h"
#include "HVServices/IGroupSetCallback.h"
#include "Ovalith/CBasePtr.h"
#include "app/core/Controllers/BusWire.h"
#include "app/core/Controllers/MenuIds.h"
#include "app/core/Controllers/MessageCodes.h"
#include "app/groups/CGroupController.h"
#include "app/groups/CGroupSetController.h"
#include "foundation/CPHelpers2.0/CPProcess.h"
#include "foundation/Common/CaughtFailure.h"

namespace {

// Lives until the process ends; entries are never removed.
std::map<std::string, Ovalith::CBasePtr<HVServices::IGroupSetCallback>>& externalCallbacks() {
  // Built on the first call, so a registration made during static start-up already finds it; it is
  // reached through a pointer that is not deleted, so no destructor runs on it at exit.
  static auto* callbacks =
      new std::map<std::string, Ovalith::CBasePtr<HVServices::IGroupSetCallback>>();
  return *callbacks;
}

bool isExternalCommand(std::int64_t id) {
  return id == Controller::MenuId::kTransferToDesktop || id == Controller::MenuId::kTransferToWeb;
}

}  // namespace

// Brings an id to one spelling, so that registration and lookup use equal keys: a 38-character
// text in braces loses them, the remaining 36 are parsed as a UUID, printed again and put in upper
// case. On text that does not parse it returns false and leaves out as it was.
bool CGroupController::_copy_normalized_id(const std::string& text, std::string& out) {
  std::string bare = text;
  if (bare.size() == 38 && bare.front() == '{' && bare.back() == '}') bare = bare.substr(1, 36);
  CPUUID uuid;
  // 36 characters of printed UUID and the closing zero.
  char printed[37];
  if (!cpprocess_uuid_from_string(bare.c_str(), &uuid) ||
      !cpprocess_uuid_to_string(uuid, printed, sizeof printed))
    return false;
  out = printed;
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return true;
}

bool CGroupController::RegisterGroupSetCallback(const char* setId,
                                                HVServices::IGroupSetCallback* callback) {
  std::string id;
  if (!setId || !callback || !_copy_normalized_id(setId, id)) return false;
  auto& callbacks = externalCallbacks();
  // The first registration of an id stays in force.
  if (callbacks.count(id) != 0) return false;
  callbacks.emplace(id, Ovalith::CBasePtr<HVServices::IGroupSetCallback>(callback));
  return true;
}

HVServices::IGroupSetCallback* CGroupController::_lookup_callback(CGroupSetController* set) {
  std::string setId, id;
  // The set's id goes through the same normalisation as at registration, so braces and letter case
  // make no difference.
  if (!set || !set->GetSetId(setId) || !_copy_normalized_id(setId, id)) return nullptr;
  auto& callbacks = externalCallbacks();
  auto it = callbacks.find(id);
  return it == callbacks.end() ? nullptr : it->second.get();
}

HVServices::IGroupSetCallback* CGroupController::_find_callback(std::int64_t menuId,
                                                                std::string& groupId) {
  if (!isExternalCommand(menuId)) return nullptr;
  // The command applies to the row in focus, which need not be the selected one.
  const std::int64_t row = Message(Controller::WindowMsg::kFocusGroupRow, nullptr, false);
  std::int64_t part = 0, subPart = 0;
  if (!RowToPartCodes(row, part, subPart)) return nullptr;
  CGroupSetController* set = SetOf(part);
  HVServices::IGroupSetCallback* callback = _lookup_callback(set);
  if (!callback) return nullptr;
  std::string id;
  // The address of id travels in the integer argument; kWritten is the sign that the string was
  // filled. groupId changes only when the whole lookup succeeds.
  if (set->GetSubPartProperty(subPart, RowProperty::kIdText, Controller::Wire::Word(&id)) !=
      CGroupSetController::kWritten)
    return nullptr;
  groupId = id;
  return callback;
}

HVServices::IUIDatabase* CGroupController::external_ui_database() {
  if (!m_uiDatabase && m_database) {
    Ovalith::CBasePtr<HVServices::IUIDatabase> ui;
    // A failed call leaves m_uiDatabase empty, so the next command asks again.
    if (m_database->GetUIDatabase(ui.Out()) == 0) m_uiDatabase = ui;
  }
  return m_uiDatabase.get();
}

bool CGroupController::external_command(std::int64_t menuId, bool test, bool& enabled) {
  std::string groupId;
  HVServices::IGroupSetCallback* callback = _find_callback(menuId, groupId);
  // False means that no callback owns the command and the caller goes on with its own handling;
  // from here on the answer is true, even if nothing could be run.
  if (!callback) return false;
  enabled = false;
  HVServices::IUIDatabase* ui = external_ui_database();
  if (!ui) return true;
  // The callback counts the commands from Transfer to Desktop, which is 0.
  const auto index = static_cast<std::int32_t>(menuId - Controller::MenuId::kTransferToDesktop);
  try {
    if (test)
      enabled = callback->IsCommandEnabled(index, groupId.c_str(), ui);
    else
      (void)callback->DoCommand(index, groupId.c_str(), ui);
  } catch (...) {
    // An exception from the callback stops here: the command counts as handled and disabled.
    Common::LogCaught();
    enabled = false;
  }
  return true;
}
