#pragma once

#include <string>

#include "HVServices/IRegisterService.h"
#include "foundation/CPHelpers2.0/CPath.h"

namespace Refloom {

class IPrefsService;
class IUIServicesCallback;

// What start-up hands the engine once it is loaded.
struct EngineRegistrations {
  // The UI-services callback (count 0 or more); the engine takes its own reference.
  IUIServicesCallback* uiServicesCallback = nullptr;
  // Registered as extension 114 (count 0: the engine takes the only reference).
  IPrefsService* prefsService = nullptr;
  // Registered as the factory of id 135.
  HVServices::ObjectFactory parsePDFTaskFactory = nullptr;
};

enum class EngineLoadResult {
  kLoaded,
  kAlreadyLoaded,
  kBundleNotLoaded,     // no bundle, or its executable does not load
  kNoRequest,           // no "GetRequest" export, or it answers no request object
  kRegistrationFailed,  // the engine refused 114 or 135 (its alert is queued)
};

// Loads the engine bundle from the application's resource folder ("OZCore.bundle"),
// keeps its request object, hands it the registrations and calls its "Init"
// when it has one. Does nothing once the engine is loaded. Every failure is
// answered, never thrown; start-up shows "Unable to load" and quits.
EngineLoadResult LoadEngine(const EngineRegistrations& registrations);
// The same with an explicit bundle path.
EngineLoadResult LoadEngine(const Ovalith::CP::v20::CPath& bundlePath,
                            const EngineRegistrations& registrations);

// Why the last load failed, for the log.
std::string LastEngineLoadError();

}  // namespace Refloom
