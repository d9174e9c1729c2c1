#include "engine/src/services/library/CUIDatabase.h"

#include "Refloom/ILibraryWindowCallback.h"
#include "Refloom/IUIServicesCallback.h"
#include "engine/src/services/core/CEngineCall.h"
#include "engine/src/services/library/CDatabase.h"
#include "engine/src/services/library/CDatabaseService.h"
#include "engine/src/services/library/CLibrarySession.h"
#include "engine/src/services/library/CUIDatabase.h"

#include "engine/src/services/core/CEngineCall.h"
#include "engine/src/services/library/CDatabase.h"
#include "engine/src/services/library/CDatabaseService.h"
#include "engine/src/services/library/CLibrarySession.h"

namespace ozcore {

CUIDatabase* CUIDatabase::Create(CDatabase& database) {
  return new CUIDatabase(database);
}

CUIDatabase::CUIDatabase(CDatabase& database) : m_database(&database) {}

Ovalith::CBasePtr<Refloom::ILibraryWindowCallback> CUIDatabase::Window() const {
  Ovalith::CBasePtr<Refloom::ILibraryWindowCallback> window;
  OZ::Store::Library* lib = nullptr;
  if (m_database->Store(lib)) return window;
  Refloom::IUIServicesCallback* ui = m_database->Session().Service().UICallback();
  if (!ui) return window;
  Ovalith::CBasePtr<Refloom::IWindowCallback> found;
  if (!ui->GetWindowCallback(Refloom::IWindowCallback::kLibraryRecordList,
                             Refloom::IWindowCallback::kMatchLibrary, found.Out(),
                             lib->uuid().c_str(), m_database->Session().Path().c_str()))
    return window;
  window = dynamic_cast<Refloom::ILibraryWindowCallback*>(found.get());
  return window;
}

HVServices::HVResult CUIDatabase::CreateAutoGroup(const char*, HVServices::IRecordList*,
                                                  std::int64_t, std::int64_t) noexcept {
  return CEngineCall::Fail(HVServices::kErrNotImplemented,
                           "Automatic groups are not posted by this engine yet.");
}

HVServices::HVResult CUIDatabase::DeleteAutoGroup(const char*) noexcept {
  return CEngineCall::Fail(HVServices::kErrNotImplemented,
                           "Automatic groups are not removed by this engine yet.");
}

HVServices::HVResult CUIDatabase::Notify(std::int32_t kind,
                                         HVServices::IRecordList* records) noexcept {
  return CEngineCall::Run([&]() -> HVServices::HVResult {
    if (kind < kNotifyDeleted || kind > kNotifyRefresh)
      return CEngineCall::Fail(HVServices::kErrNullParameter,
                               "Unknown notice " + std::to_string(kind) + ".");
    OZ::Store::Library* lib = nullptr;
    if (HVServices::HVResult rc = m_database->Store(lib)) return rc;
    auto window = Window();
    if (!window) return HVServices::kNoError;  // no window shows the library: nothing to refresh
    const HVServices::HVResult rc = window->Refresh(kind, records);
    // A window that closed meanwhile needs no refresh.
    return rc == HVServices::kErrNoProperty ? HVServices::kNoError : rc;
  });
}

}  // namespace ozcore
