#pragma once

#include <cstdint>

#include "HVServices/IUIServiceNotifyCallback.h"
#include "HVServices/ResultCodes.h"
#include "Ovalith/CBaseObject.h"
#include "Refloom/ILibraryWindowCallback.h"
#include "Refloom/IUIServicesCallback.h"

namespace engine_test {

// The application's UI services with nothing behind them: every question gets "no" and
// every request fails. Tests override what they watch.
class StubUIServices : public Ovalith::CBaseObject<Refloom::IUIServicesCallback> {
 public:
  using HVResult = HVServices::HVResult;
  HVResult AddToolsMenuItem(const char*, HVServices::IUIServiceNotifyCallback*) noexcept override {
    return 0;
  }
  bool LockUI(const char*) noexcept override { return false; }
  HVResult UnlockUI() noexcept override { return HVServices::kErrGeneric; }
  void AnimateLock() noexcept override {}
  std::int32_t ProcessEvents() noexcept override { return 0; }
  HVResult RegisterGroupSetCallback(const char*, HVServices::IGroupSetCallback*) noexcept override {
    return HVServices::kErrNullParameter;
  }
  HVResult OpenDatabase(const char*, HVServices::IString**) noexcept override {
    return HVServices::kErrGeneric;
  }
  HVResult ComputeChecksum(const char*, std::uint64_t*) noexcept override {
    return HVServices::kErrGeneric;
  }
  HVServices::IProgress* GetProgressDialog() noexcept override { return nullptr; }
  bool GetWindowCallback(std::int32_t, std::int32_t, Refloom::IWindowCallback**, const char*,
                         const char*) noexcept override {
    return false;
  }
  void ActivateApp() noexcept override {}
  void Help(std::int32_t) noexcept override {}
  bool LockUIFromExternalApp(const char*) noexcept override { return false; }
  HVResult UnlockUIFromExternalApp() noexcept override { return HVServices::kErrGeneric; }
  HVServices::IDatabase* CreateLibrary(const wchar_t*) noexcept override { return nullptr; }
  HVServices::IDatabase* OpenLibrary(const wchar_t*) noexcept override { return nullptr; }
  void OpenRecord(const char*) noexcept override {}
  bool ValidateStyle(const char*) noexcept override { return false; }
  bool GetStyleList(HVServices::IString**, HVServices::IStringList**,
                    HVServices::IStringList**) noexcept override {
    return false;
  }
  bool GetStyleFavoritesList(HVServices::IStringList**) noexcept override { return false; }
  bool GetCurrentStyle(HVServices::IString**) noexcept override { return false; }
  void SetCurrentStyle(const char*) noexcept override {}
  void AddStyleToFavorites(const char*) noexcept override {}
  void DisplayRecordList(const wchar_t*, HVServices::IRecordList*,
                         HVServices::IRecordList*) noexcept override {}
  void GetSelectedRecords(HVServices::IRecordList**) noexcept override {}
  bool GetPrefUpdateTermsDuringImport() noexcept override { return false; }
  bool GetPrefUpdateTermsDuringDataEntry() noexcept override { return false; }
  void NotifyLibraryChanged() noexcept override {}
  void UpdatePenwiseKeyboardBindings(KeyboardBinding, KeyboardBinding, KeyboardBinding,
                                     KeyboardBinding, KeyboardBinding) noexcept override {}
  bool CanService() noexcept override { return true; }
  HVResult GetOpenDatabases(HVServices::IDatabaseList**) noexcept override {
    return HVServices::kErrGeneric;
  }
  HVResult GetUserDatabases(HVServices::IDatabaseList**) noexcept override {
    return HVServices::kErrGeneric;
  }
  void DisplayBasicAlert(const wchar_t*) noexcept override {}
  bool DisplayBasicLocalizedAlert(const wchar_t*, bool) noexcept override { return false; }
  void OnPenwiseApplicationChanged() noexcept override {}
};

}  // namespace engine_test
