#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/core/Application/CApplicationController.h"
#include "app/core/Controllers/MessageCodes.h"

// The application-level controller: the messages that concern the whole application
// (shared libraries, sync activation) and the application menu's "open shared library".
// It works behind TMacGeneralControllerImp with the application delegate as owner.
class CAppController : public Controller::CApplicationController {
 public:
  // The messages it listens to once initialised.
  static constexpr std::int64_t kListenedCodes[] = {
      Controller::BusMsg::kOpenSharedLibrary,  Controller::BusMsg::kGetSharedLibraryList,
      Controller::BusMsg::kSharedLibraryOwner, Controller::BusMsg::kDisplaySyncError,
      Controller::BusMsg::kSyncActivation,     Controller::BusMsg::kAuthenticate};

  CAppController() = default;
  ~CAppController() override = default;

  void Initialize() override;
  // The listened codes answer 0 until the sync subsystem handles them; others 0.
  std::int64_t AcceptMessage(std::int64_t code, Controller::ParameterVector* params) override;

  bool GetLabel(std::int64_t part, std::int64_t subPart, std::wstring& label) override;
  bool GetSettings(std::int64_t part, std::int64_t subPart,
                   Controller::ISettings** settings) override;
  void Menu(std::int64_t menuId, bool focus) override;
  bool IsMenuEnabled(std::int64_t menuId, bool focus, std::wstring& title,
                     std::int64_t& menuCode) override;
  bool IsMenuHandled(std::int64_t menuId) override;
  bool DynamicMenu(std::int64_t part, std::int64_t subPart,
                   std::vector<Controller::dynamic_menu_item>& items) override;
  bool Click(std::int64_t part, std::int64_t subPart, bool flag) override;
  bool DoubleClick(std::int64_t part, std::int64_t subPart, bool flag) override;
  bool RightClick(std::int64_t part, std::int64_t subPart, bool flag) override;
  bool Drag(std::int64_t part, std::int64_t subPart, Controller::IClipSource* source,
            bool flag) override;
  bool Drop(std::int64_t part, std::int64_t subPart, Controller::IClipSource* source,
            bool flag) override;
  bool KeyDown(std::int64_t part, std::int64_t subPart, std::int64_t key) override;

  bool isInitialized() const { return m_initialized; }

 private:
  bool m_initialized = false;
};
