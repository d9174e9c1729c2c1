#pragma once

#include <cstdint>

#include "Ovalith/CBaseObject.h"
#include "Refloom/IUIServicesCallback.h"

namespace Refloom {

// The application's services for the engine, handed to extension 104 at start: Tools-menu
// commands, the user-interface lock, help, window callbacks, opening and creating
// libraries, showing records, output styles, the word-processor link, alerts and the open
// libraries. Everything runs on the main thread, called by the engine from inside the
// application's own calls and events.
//
// The class is declared here for the window-side code that makes it (start-up, the
// document controller) and implemented on the window side
// (Window/Services/IUIServicesCallbackImp.cpp); what it needs of later subsystems comes
// through UIServicesParts.
class IUIServicesCallbackImp : public Ovalith::CBaseObject<IUIServicesCallback> {
 public:
  // A new object with a count of 0; null when memory runs out. The argument is unused.
  static IUIServicesCallbackImp* CreateInstance(std::int32_t reserved) noexcept;
  // How many instances are alive (the engine keeps the one start-up handed it).
  static std::int64_t LiveInstances() noexcept;

  using HVResult = HVServices::HVResult;

  HVResult AddToolsMenuItem(const char* title,
                            HVServices::IUIServiceNotifyCallback* callback) noexcept override;
  bool LockUI(const char* prompt) noexcept override;
  HVResult UnlockUI() noexcept override;
  void AnimateLock() noexcept override;
  std::int32_t ProcessEvents() noexcept override;
  HVResult RegisterGroupSetCallback(const char* groupSetId,
                                    HVServices::IGroupSetCallback* callback) noexcept override;
  // The opened library's path goes back as UTF-8.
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

  // Set by OpenLibrary, read and cleared by NotifyLibraryChanged.
  bool openedOnRequest() const { return m_openedOnRequest; }

 protected:
  IUIServicesCallbackImp();
  ~IUIServicesCallbackImp() override;

 private:
  bool m_openedOnRequest = false;
};

}  // namespace Refloom
