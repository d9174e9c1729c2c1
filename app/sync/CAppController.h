#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Ovalith/CBasePtr.h"
#include "app/core/Application/CApplicationController.h"
#include "app/core/Controllers/MessageCodes.h"
#include "formats/transfer/ITransferDetails.h"
#include "formats/transfer/SharedItem.h"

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
  // Every exception ends in an answer of 0.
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
  Transfer::ITransferDetails* Details() const { return m_details.get(); }

  // Lists the libraries shared with the user and opens the chosen one through the chooser.
  void _menu_handle_file_open_shared_library();
  // Whether any library is shared with the user; errors shown when asked.
  bool _list_shared_libraries(bool showErrors);
  // Appends the last listing, by library id; whether the list holds any.
  bool _get_library_list(std::vector<SharedItem>& list);
  // Opens (or first creates) a shared library's file and has the application open it.
  bool _on_open_shared_library(const SharedItem& item);
  // Signs in with these credentials and stores them; the stored ones need no exchange.
  bool _handle_authenticate(const std::wstring* userName, const std::wstring* password);
  std::int64_t _display_error(std::int32_t code);
  std::int64_t send_open_library(const std::filesystem::path& path);

  // Where a shared library's file lives: the library id's folder under "Libraries".
  static std::filesystem::path SharedLibraryPath(const std::wstring& libraryId);

 private:
  std::map<std::wstring, SharedItem> m_sharedLibraries;
  Ovalith::CBasePtr<Transfer::ITransferDetails> m_details;
  bool m_initialized = false;
};
