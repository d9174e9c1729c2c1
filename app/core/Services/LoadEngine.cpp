#include "app/core/Services/LoadEngine.h"

#include "HVServices/IIdleExtension.h"
#include "HVServices/IRequest.h"
#include "HVServices/ResultCodes.h"
#include "HVServices/ServiceIds.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IPrefsService.h"
#include "Refloom/IUIServicesCallback.h"
#include "Refloom/IUIServicesExtension.h"
#include "app/core/Idle/IdleHandler.h"
#include "app/core/Services/CDLL.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/Services/FailOnError.h"
#include "foundation/Common/CaughtFailure.h"
#include "pf/Bundle.h"

namespace Refloom {

namespace {
std::string g_lastError;
}

std::string LastEngineLoadError() {
  return g_lastError;
}

EngineLoadResult LoadEngine(const EngineRegistrations& registrations) {
  Ovalith::CP::v20::CPath path;
  try {
    path = pf::Bundle::mainBundle()->resourcePath().wstring();
    path.append(ozCoreName);
  } catch (...) {
    Common::LogCaught();
    g_lastError = "no resource folder";
    return EngineLoadResult::kBundleNotLoaded;
  }
  return LoadEngine(path, registrations);
}

EngineLoadResult LoadEngine(const Ovalith::CP::v20::CPath& bundlePath,
                            const EngineRegistrations& registrations) {
  if (gGetRequestPointer) return EngineLoadResult::kAlreadyLoaded;
  g_lastError.clear();

  Ovalith::CP::CDLL dll(bundlePath);
  if (!dll.load()) {
    g_lastError = dll.load_error();
    return EngineLoadResult::kBundleNotLoaded;
  }
  auto getRequest = reinterpret_cast<OZGetRequestFunction>(dll.get_function("GetRequest"));
  if (!getRequest) {
    g_lastError = "the bundle has no \"GetRequest\"";
    return EngineLoadResult::kNoRequest;
  }
  HVServices::IRequest* request = getRequest();
  if (!request) {
    g_lastError = "\"GetRequest\" answered no request object";
    return EngineLoadResult::kNoRequest;
  }
  gGetRequestPointer = request;

  // The engine's turn comes first in every idle pass.
  IdleHandler::SetEngineIdleTurn([] {
    HVServices::IRequest* engine = GetRequest();
    auto* idle = engine ? static_cast<HVServices::IIdleExtension*>(
                              engine->GetExtension(HVServices::ExtensionID::kIdle))
                        : nullptr;
    if (idle) (void)idle->OnIdle();
  });

  // Start-up's own reference to the callback lasts until the engine has its own.
  Ovalith::CBasePtr<IUIServicesCallback> callback(registrations.uiServicesCallback);
  try {
    if (callback) {
      if (IUIServicesExtension* ui = GetUIServiceExtension()) {
        HVServices::FailOnError(ui->SetUIServicesCallback(callback.get()));
      }
    }
    HVServices::IRegisterService* registrar = GetRegisterService();
    if (registrations.prefsService) {
      HVServices::FailOnError(registrar
                                  ? registrar->RegisterService(HVServices::ExtensionID::kPrefs,
                                                               registrations.prefsService)
                                  : HVServices::kErrNotImplemented);
    }
    if (registrations.parsePDFTaskFactory) {
      HVServices::FailOnError(
          registrar ? registrar->RegisterFactory(HVServices::ExtensionID::kParsePDFTask,
                                                 registrations.parsePDFTaskFactory)
                    : HVServices::kErrNotImplemented);
    }
  } catch (short code) {
    g_lastError = "the engine refused a registration (" + std::to_string(code) + ")";
    return EngineLoadResult::kRegistrationFailed;
  }
  callback.reset();

  if (auto init = reinterpret_cast<OZInitFunction>(dll.get_function("Init"))) init();
  return EngineLoadResult::kLoaded;
}

}  // namespace Refloom
