/*
 * Gives the engine fixed answers to its user-interface callbacks, apart from two calls that do
 * work: AddToolsMenuItem appends a command to gPluginItems, and GetProgressDialog hands out what
 * CreateProgressCallback returns. The remaining overrides ignore their arguments and answer with a
 * constant, or do nothing when they return void. Each instance counts itself in g_live from
 * constructor to destructor, and LiveInstances reads that count. The callbacks are noexcept, so a
 * failure has to leave as a result code, false or null.
 */
#include "Application/IUIServicesCallbackImp.h"

#include <atomic>
#include <new>

#include "Application/CPluginItem.h"
#include "HVServices/ResultCodes.h"
#include "Services/CreateProgressCallback.h"

namespace Refloom {

using HVServices::kErrGeneric;
using HVServices::kErrNotImplemented;
using HVServices::kErrNullParameter;
using HVServices::kNoError;

namespace {
// Atomic, so the count stays right even if an instance is made or released off the main thread.
std::atomic<std::int64_t> g_live{0};
}

IUIServicesCallbackImp::IUIServicesCallbackImp() {
  ++g_live;
}

IUIServicesCallbackImp::~IUIServicesCallbackImp() {
  --g_live;
}

std::int64_t IUIServicesCallbackImp::LiveInstances() noexcept {
  return g_live.load();
}

// The nothrow form turns a failed allocation into null; an exception from a plain new would end
// the process in this noexcept function.
IUIServicesCallbackImp* IUIServicesCallbackImp::CreateInstance(std::int32_t) noexcept {
  return new (std::nothrow) IUIServicesCallbackImp();
}

HVServices::HVResult IUIServicesCallbackImp::AddToolsMenuItem(
    const char* title, HVServices::IUIServiceNotifyCallback* callback) noexcept {
  // Filling or appending the item may throw, and an exception leaving this noexcept function would
  // terminate the process, so it becomes kErrGeneric.
  try {
    CPluginItem item;
    // A null title is stored as empty text and the item is still added.
    item.title = title ? title : "";
    item.callback = callback;
    // No search for an equal title or callback comes first, so adding the same pair twice leaves
    // two items.
    gPluginItems.push_back(std::move(item));
    return kNoError;
  } catch (...) {
    return kErrGeneric;
  }
}

bool IUIServicesCallbackImp::LockUI(const char*) noexcept {
  return false;
}
HVServices::HVResult IUIServicesCallbackImp::UnlockUI() noexcept {
  return kErrNotImplemented;
}
void IUIServicesCallbackImp::AnimateLock() noexcept {}
std::int32_t IUIServicesCallbackImp::ProcessEvents() noexcept {
  return 0;
}
HVServices::HVResult IUIServicesCallbackImp::RegisterGroupSetCallback(
    const char*, HVServices::IGroupSetCallback*) noexcept {
  return kErrNullParameter;
}
// Like ComputeChecksum, answers an error without writing the out-parameter, so a caller must look
// at the code before reading it.
HVServices::HVResult IUIServicesCallbackImp::OpenDatabase(const char*,
                                                          HVServices::IString**) noexcept {
  return kErrNotImplemented;
}
HVServices::HVResult IUIServicesCallbackImp::ComputeChecksum(const char*, std::uint64_t*) noexcept {
  return kErrNotImplemented;
}
HVServices::IProgress* IUIServicesCallbackImp::GetProgressDialog() noexcept {
  return CreateProgressCallback();
}
bool IUIServicesCallbackImp::GetWindowCallback(std::int32_t, std::int32_t, IWindowCallback**,
                                               const char*, const char*) noexcept {
  return false;
}
void IUIServicesCallbackImp::ActivateApp() noexcept {}
void IUIServicesCallbackImp::Help(std::int32_t) noexcept {}
bool IUIServicesCallbackImp::LockUIFromExternalApp(const char*) noexcept {
  return false;
}
HVServices::HVResult IUIServicesCallbackImp::UnlockUIFromExternalApp() noexcept {
  return kErrNotImplemented;
}
HVServices::IDatabase* IUIServicesCallbackImp::CreateLibrary(const wchar_t*) noexcept {
  return nullptr;
}
HVServices::IDatabase* IUIServicesCallbackImp::OpenLibrary(const wchar_t*) noexcept {
  return nullptr;
}
void IUIServicesCallbackImp::OpenRecord(const char*) noexcept {}
bool IUIServicesCallbackImp::ValidateStyle(const char*) noexcept {
  return false;
}
bool IUIServicesCallbackImp::GetStyleList(HVServices::IString**, HVServices::IStringList**,
                                          HVServices::IStringList**) noexcept {
  return false;
}
bool IUIServicesCallbackImp::GetStyleFavoritesList(HVServices::IStringList**) noexcept {
  return false;
}
bool IUIServicesCallbackImp::GetCurrentStyle(HVServices::IString**) noexcept {
  return false;
}
void IUIServicesCallbackImp::SetCurrentStyle(const char*) noexcept {}
void IUIServicesCallbackImp::AddStyleToFavorites(const char*) noexcept {}
void IUIServicesCallbackImp::DisplayRecordList(const wchar_t*, HVServices::IRecordList*,
                                               HVServices::IRecordList*) noexcept {}
// No result reports that nothing was written: a caller has to set its pointer to null beforehand
// to notice.
void IUIServicesCallbackImp::GetSelectedRecords(HVServices::IRecordList**) noexcept {}
bool IUIServicesCallbackImp::GetPrefUpdateTermsDuringImport() noexcept {
  return false;
}
bool IUIServicesCallbackImp::GetPrefUpdateTermsDuringDataEntry() noexcept {
  return false;
}
void IUIServicesCallbackImp::NotifyLibraryChanged() noexcept {}
void IUIServicesCallbackImp::UpdatePenwiseKeyboardBindings(KeyboardBinding, KeyboardBinding,
                                                           KeyboardBinding, KeyboardBinding,
                                                           KeyboardBinding) noexcept {}
// The only yes-or-no callback here that answers true.
bool IUIServicesCallbackImp::CanService() noexcept {
  return true;
}
HVServices::HVResult IUIServicesCallbackImp::GetOpenDatabases(
    HVServices::IDatabaseList**) noexcept {
  return kErrNotImplemented;
}
HVServices::HVResult IUIServicesCallbackImp::GetUserDatabases(
    HVServices::IDatabaseList**) noexcept {
  return kErrNotImplemented;
}
void IUIServicesCallbackImp::DisplayBasicAlert(const wchar_t*) noexcept {}
bool IUIServicesCallbackImp::DisplayBasicLocalizedAlert(const wchar_t*, bool) noexcept {
  return false;
}
void IUIServicesCallbackImp::OnPenwiseApplicationChanged() noexcept {}

}  // namespace Refloom
