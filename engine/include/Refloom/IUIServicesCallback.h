#pragma once

#include <cstdint>

#include "HVServices/Types.h"
#include "Ovalith/IBase.h"

namespace HVServices {
class IDatabase;
class IDatabaseList;
class IGroupSetCallback;
class IProgress;
class IRecordList;
class IString;
class IStringList;
class IUIServiceNotifyCallback;
}  // namespace HVServices

namespace Refloom {

class IWindowCallback;

// Everything of the application that has a window or a user, as the engine
// reaches it. The application hands one instance to extension 104 at start.
// Out-parameters receive one reference, releasing what they held.
class IUIServicesCallback : public Ovalith::IBase {
 public:
  // A key of the word-processor commands: a character (0: none) and the
  // modifier bits 0x100 command, 0x200 shift, 0x800 option, 0x1000 control,
  // 0x20000 function key.
  struct KeyboardBinding {
    std::uint16_t character = 0;
    std::uint32_t modifiers = 0;
  };

  [[nodiscard]] virtual HVServices::HVResult AddToolsMenuItem(
      const char* title, HVServices::IUIServiceNotifyCallback* callback) noexcept = 0;
  virtual bool LockUI(const char* prompt) noexcept = 0;
  [[nodiscard]] virtual HVServices::HVResult UnlockUI() noexcept = 0;
  virtual void AnimateLock() noexcept = 0;
  virtual std::int32_t ProcessEvents() noexcept = 0;
  [[nodiscard]] virtual HVServices::HVResult RegisterGroupSetCallback(
      const char* groupSetId, HVServices::IGroupSetCallback* callback) noexcept = 0;
  [[nodiscard]] virtual HVServices::HVResult OpenDatabase(
      const char* path, HVServices::IString** openedPath) noexcept = 0;
  [[nodiscard]] virtual HVServices::HVResult ComputeChecksum(const char* path,
                                                             std::uint64_t* checksum) noexcept = 0;
  // A new progress callback with a count of 0.
  virtual HVServices::IProgress* GetProgressDialog() noexcept = 0;
  virtual bool GetWindowCallback(std::int32_t type, std::int32_t where, IWindowCallback** callback,
                                 const char* databaseId, const char* path) noexcept = 0;
  virtual void ActivateApp() noexcept = 0;
  virtual void Help(std::int32_t topic) noexcept = 0;
  virtual bool LockUIFromExternalApp(const char* prompt) noexcept = 0;
  [[nodiscard]] virtual HVServices::HVResult UnlockUIFromExternalApp() noexcept = 0;
  // Borrowed libraries, valid while their windows are open.
  virtual HVServices::IDatabase* CreateLibrary(const wchar_t* path) noexcept = 0;
  virtual HVServices::IDatabase* OpenLibrary(const wchar_t* path) noexcept = 0;
  virtual void OpenRecord(const char* recordKey) noexcept = 0;
  virtual bool ValidateStyle(const char* styleName) noexcept = 0;
  virtual bool GetStyleList(HVServices::IString** folder, HVServices::IStringList** names,
                            HVServices::IStringList** texts) noexcept = 0;
  virtual bool GetStyleFavoritesList(HVServices::IStringList** list) noexcept = 0;
  virtual bool GetCurrentStyle(HVServices::IString** name) noexcept = 0;
  virtual void SetCurrentStyle(const char* styleName) noexcept = 0;
  virtual void AddStyleToFavorites(const char* styleName) noexcept = 0;
  virtual void DisplayRecordList(const wchar_t* libraryPath, HVServices::IRecordList* records,
                                 HVServices::IRecordList* selection) noexcept = 0;
  virtual void GetSelectedRecords(HVServices::IRecordList** records) noexcept = 0;
  virtual bool GetPrefUpdateTermsDuringImport() noexcept = 0;
  virtual bool GetPrefUpdateTermsDuringDataEntry() noexcept = 0;
  virtual void NotifyLibraryChanged() noexcept = 0;
  virtual void UpdatePenwiseKeyboardBindings(KeyboardBinding first, KeyboardBinding second,
                                             KeyboardBinding third, KeyboardBinding fourth,
                                             KeyboardBinding fifth) noexcept = 0;
  virtual bool CanService() noexcept = 0;
  [[nodiscard]] virtual HVServices::HVResult GetOpenDatabases(
      HVServices::IDatabaseList** list) noexcept = 0;
  [[nodiscard]] virtual HVServices::HVResult GetUserDatabases(
      HVServices::IDatabaseList** list) noexcept = 0;
  virtual void DisplayBasicAlert(const wchar_t* text) noexcept = 0;
  virtual bool DisplayBasicLocalizedAlert(const wchar_t* key, bool withCancel) noexcept = 0;
  virtual void OnPenwiseApplicationChanged() noexcept = 0;
};

}  // namespace Refloom
