/*
 * Keeps a registry of the controllers that exist, so that deferred work can test an address before
 * using it, and gives the string-id alerts their shared form. Construction enters the object under
 * a new serial and destruction removes it. The alerts load their text and pass it to the derived
 * class's text overload.
 */
#include "app/core/Controllers/CBaseController.h"

#include <map>

namespace Controller {

namespace {

// Live controllers by address, with their serials. Main thread only.
std::map<const void*, std::uint64_t>& LiveControllers() {
  // Never deleted, so controllers destroyed during static teardown can still remove themselves.
  static auto* live = new std::map<const void*, std::uint64_t>();
  return *live;
}

std::uint64_t g_nextSerial = 1;

}  // namespace

CBaseController::CBaseController() : m_serial(g_nextSerial++) {
  LiveControllers()[this] = m_serial;
}

CBaseController::~CBaseController() {
  LiveControllers().erase(this);
}

// The address is only compared, never dereferenced. If serial 5 died and serial 9 now occupies its
// address, asking for 5 gives false.
bool CBaseController::IsLive(const void* controller, std::uint64_t serial) {
  auto found = LiveControllers().find(controller);
  return found != LiveControllers().end() && found->second == serial;
}

bool CBaseController::DisplayError(std::int64_t stringId, std::int32_t& result,
                                   std::int32_t messageType) {
  std::wstring text;
  if (!LoadString(stringId, text)) return false;
  return DisplayError(text, result, messageType);
}

bool CBaseController::DisplayMessage(std::int64_t stringId, std::int32_t& result,
                                     std::int32_t messageType) {
  std::wstring text;
  if (!LoadString(stringId, text)) return false;
  return DisplayMessage(text, result, messageType);
}

bool CBaseController::DisplayWarning(std::int64_t stringId, std::int32_t& result,
                                     std::int32_t messageType) {
  std::wstring text;
  if (!LoadString(stringId, text)) return false;
  return DisplayWarning(text, result, messageType);
}

}  // namespace Controller
