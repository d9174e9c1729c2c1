#include "app/testsupport/core/EngineLibrary.h"

#include <cstdlib>

#include "HVServices/IDatabaseService.h"
#include "HVServices/IString.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/Services/LoadEngine.h"

namespace apptest {

::testing::AssertionResult LoadEngineBundle() {
  setenv("REFLOOM_RESOURCE_DIR", REFLOOM_BINARY_DIR "/Resources", 0);
  const auto result = Refloom::LoadEngine({});
  if (result == Refloom::EngineLoadResult::kLoaded ||
      result == Refloom::EngineLoadResult::kAlreadyLoaded)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "OZCore.bundle must be built: " << Refloom::LastEngineLoadError();
}

::testing::AssertionResult CreateLibrary(const std::filesystem::path& path,
                                         Ovalith::CBasePtr<HVServices::IDatabase>& library,
                                         std::int32_t options) {
  library.reset();
  HVServices::IDatabaseService* service = GetDatabaseService();
  if (!service) return ::testing::AssertionFailure() << "the engine is not loaded";
  const HVServices::HVResult rc =
      service->CreateDatabase(path.string().c_str(), options, library.Out());
  if (rc != 0 || !library)
    return ::testing::AssertionFailure() << "making " << path << " failed with code " << rc;
  return ::testing::AssertionSuccess();
}

std::filesystem::path DataFolderOf(HVServices::IDatabase* library) {
  Ovalith::CBasePtr<HVServices::IString> folder;
  if (!library || library->GetFolderPath(0, folder.Out()) != 0 || !folder) return {};
  return std::filesystem::path(folder->c_str());
}

}  // namespace apptest
