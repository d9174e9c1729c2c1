#include "app/sync/CAppController.h"

#include "app/core/Controllers/MenuIds.h"

void CAppController::Initialize() {
  for (std::int64_t code : kListenedCodes)
    (void)Listen(code);
  m_initialized = true;
}

std::int64_t CAppController::AcceptMessage(std::int64_t, Controller::ParameterVector*) {
  return 0;
}

bool CAppController::GetLabel(std::int64_t, std::int64_t, std::wstring&) {
  return false;
}
bool CAppController::GetSettings(std::int64_t, std::int64_t, Controller::ISettings**) {
  return false;
}
// Opening a shared library needs the online account, which is not built yet.
void CAppController::Menu(std::int64_t, bool) {}
bool CAppController::IsMenuEnabled(std::int64_t, bool, std::wstring&, std::int64_t&) {
  return false;
}
bool CAppController::IsMenuHandled(std::int64_t menuId) {
  return menuId == Controller::MenuId::kOpenSharedLibrary;
}
bool CAppController::DynamicMenu(std::int64_t, std::int64_t,
                                 std::vector<Controller::dynamic_menu_item>&) {
  return false;
}
bool CAppController::Click(std::int64_t, std::int64_t, bool) {
  return false;
}
bool CAppController::DoubleClick(std::int64_t, std::int64_t, bool) {
  return false;
}
bool CAppController::RightClick(std::int64_t, std::int64_t, bool) {
  return false;
}
bool CAppController::Drag(std::int64_t, std::int64_t, Controller::IClipSource*, bool) {
  return false;
}
bool CAppController::Drop(std::int64_t, std::int64_t, Controller::IClipSource*, bool) {
  return false;
}
bool CAppController::KeyDown(std::int64_t, std::int64_t, std::int64_t) {
  return false;
}
