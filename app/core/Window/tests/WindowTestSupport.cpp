/*
 * Loads the real engine for the window tests, or reports success at once when a request object is
 * already there, so it can be called repeatedly.
 */
#include "WindowTestSupport.h"

#include "Application/IUIServicesCallbackImp.h"
#include "Services/EngineServices.h"
#include "Services/IParsePDFTaskImp.h"
#include "Services/IPrefsServiceImp.h"
#include "Services/LoadEngine.h"

namespace windowtest {

bool LoadRealEngine() {
  if (GetRequest()) return true;
  Refloom::EngineRegistrations registrations;
  Ovalith::CBasePtr<Refloom::IUIServicesCallback> callback(
      Refloom::IUIServicesCallbackImp::CreateInstance(0));
  Ovalith::CBasePtr<Refloom::IPrefsService> prefs(Refloom::IPrefsServiceImp::CreateInstance());
  // Plain pointers go into the registrations; the two smart pointers hold the objects until
  // LoadEngine has returned.
  registrations.uiServicesCallback = callback.get();
  registrations.prefsService = prefs.get();
  registrations.parsePDFTaskFactory = &Refloom::IParsePDFTaskImp::CreateObject;
  const auto result = Refloom::LoadEngine(registrations);
  return result == Refloom::EngineLoadResult::kLoaded ||
         result == Refloom::EngineLoadResult::kAlreadyLoaded;
}

}  // namespace windowtest
