#pragma once

#include <cstdint>

#include "Ovalith/CBaseObject.h"
#include "Refloom/IUIServicesCallback.h"

namespace Refloom {

// The application's services for the engine, handed to extension 104 at start. What
// start-up needs is here: Tools-menu commands, whether the application can serve now,
// and progress callbacks; the operations of windows, libraries, styles and the
// word-processor link answer "not implemented" (or false, or nothing) until their
// subsystems fill them in.
class IUIServicesCallbackImp : public Ovalith::CBaseObject<IUIServicesCallback> {
 public:
  // A new object with a count of 0; null when memory runs out. The argument is unused.
  static IUIServicesCallbackImp* CreateInstance(std::int32_t reserved) noexcept;
  // How many instances are alive (for diagnostics: the engine keeps the one start-up
  // handed it).
  static std::int64_t LiveInstances() noexcept;

  using HVResult = HVServices::HVResult;

  // Appends the title and the callback (with a reference) to gPluginItems.
  HVResult AddToolsMenuItem(const char* title,
                            HVServices::IUIServiceNotifyCallback* callback) noexcept override;
  bool LockUI(const char* prompt) noexcept override;
  HVResult UnlockUI() noexcept override;
  void AnimateLock() noexcept override;
  std::int32_t ProcessEvents() noexcept override;
  HVResult RegisterGroupSetCallback(const char* groupSetId,
                                    HVServices::IGroupSetCallback* callback) noexcept override;
  HVResult OpenDatabase(const char* path, HVServices::IString** openedPath) noexcept override;
  HVResult ComputeChecksum(const char* path, std::uint64_t* checksum) noexcept override;
  HVServices::IProgress* GetProgressDialog() noexcept override;
  bool GetWindowCallback(std::int32_t type, std::int32_t where, IWindowCallback** callback,
                         const char* databaseId, const char* path) noexcept override;
  void ActivateApp() noexcept override;
  void Help(std::int32_t topic) noexcept override;
  bool LockUIFromExternalApp(const char* prompt) noexcept override;
  HVResult UnlockUIFromExternalApp() noexcept override;
  HVServices::IDatabase* CreateLibrary(const wchar_t* path) noexcept override;
  HVServices::IDatabase* OpenLibrary(const wchar_t* path) noexcept override;
  void OpenRecord(const char* recordKey) noexcept override;
  bool ValidateStyle(const char* styleName) noexcept override;
  bool GetStyleList(HVServices::IString** folder, HVServices::IStringList** names,
                    HVServices::IStringList** texts) noexcept override;
  bool GetStyleFavoritesList(HVServices::IStringList** list) noexcept override;
  bool GetCurrentStyle(HVServices::IString** name) noexcept override;
  void SetCurrentStyle(const char* styleName) noexcept override;
  void AddStyleToFavorites(const char* styleName) noexcept override;
  void DisplayRecordList(const wchar_t* libraryPath, HVServices::IRecordList* records,
                         HVServices::IRecordList* selection) noexcept override;
  void GetSelectedRecords(HVServices::IRecordList** records) noexcept override;
  bool GetPrefUpdateTermsDuringImport() noexcept override;
  bool GetPrefUpdateTermsDuringDataEntry() noexcept override;
  void NotifyLibraryChanged() noexcept override;
  void UpdatePenwiseKeyboardBindings(KeyboardBinding first, KeyboardBinding second,
                                     KeyboardBinding third, KeyboardBinding fourth,
                                     KeyboardBinding fifth) noexcept override;
  bool CanService() noexcept override;
  HVResult GetOpenDatabases(HVServices::IDatabaseList** list) noexcept override;
  HVResult GetUserDatabases(HVServices::IDatabaseList** list) noexcept override;
  void DisplayBasicAlert(const wchar_t* text) noexcept override;
  bool DisplayBasicLocalizedAlert(const wchar_t* key, bool withCancel) noexcept override;
  void OnPenwiseApplicationChanged() noexcept override;

 protected:
  IUIServicesCallbackImp();
  ~IUIServicesCallbackImp() override;
};

}  // namespace Refloom
