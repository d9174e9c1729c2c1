/*
 * Gives tests the real engine and real library files. The engine is loaded once with the
 * application's own service objects, and later calls find it running. A library is created and
 * closed again straight away, so that a test can open the file itself.
 */
#include "app/testsupport/RealEngine.h"

#include "HVServices/IDatabase.h"
#include "HVServices/IDatabaseService.h"

#include "app/testsupport/RealEngine.h"

#include "app/core/Application/IUIServicesCallbackImp.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/Services/IParsePDFTaskImp.h"
#include "app/core/Services/IPrefsServiceImp.h"
#include "app/core/Services/LoadEngine.h"
#include "app/testsupport/core/EngineLibrary.h"

namespace apptest {

bool LoadRealEngine() {
  // An engine that is already up is kept, and nothing is registered a second time.
  if (GetRequest()) return true;
  Refloom::EngineRegistrations registrations;
  Ovalith::CBasePtr<Refloom::IUIServicesCallback> callback(
      Refloom::IUIServicesCallbackImp::CreateInstance(0));
  Ovalith::CBasePtr<Refloom::IPrefsService> prefs(Refloom::IPrefsServiceImp::CreateInstance());
  // The registrations take plain pointers, so the two owners above must live until LoadEngine has
  // returned.
  registrations.uiServicesCallback = callback.get();
  registrations.prefsService = prefs.get();
  registrations.parsePDFTaskFactory = &Refloom::IParsePDFTaskImp::CreateObject;
  const auto result = Refloom::LoadEngine(registrations);
  return result == Refloom::EngineLoadResult::kLoaded ||
         result == Refloom::EngineLoadResult::kAlreadyLoaded;
}

bool MakeLibrary(const std::filesystem::path& path) {
  Ovalith::CBasePtr<HVServices::IDatabase> database;
  if (!CreateLibrary(path, database)) return false;
  // A library that was created but did not close with 0 counts as a failure.
  return database->Close() == 0;
}

}  // namespace apptest
