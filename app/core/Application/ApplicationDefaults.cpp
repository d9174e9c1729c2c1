/*
 * Ties the application's preferences and support folder to its own names. Registration finds the
 * defaults file in the main bundle and loads it into the same object that ApplicationUserDefaults
 * hands out, so registered values are seen by its callers. Failures are logged or returned, not
 * thrown by this code.
 */
#include "app/core/Application/ApplicationDefaults.h"

#include <memory>

#include "pf/Bundle.h"
#include "pf/KnownFolder.h"
#include "pf/Runtime.h"

namespace Refloom {

pf::UserDefaults& ApplicationUserDefaults() {
  return pf::Runtime::current().obtain<pf::UserDefaults>(
      [] { return std::make_shared<pf::UserDefaults>(kApplicationDomain); });
}

bool RegisterApplicationDefaults() {
  pf::Ref<pf::Bundle> bundle = pf::Bundle::mainBundle();
  // A missing bundle and a missing resource both end as an empty path and share one log message.
  auto plist = bundle ? bundle->pathForResource(kApplicationDomain, "plist") : std::nullopt;
  if (!plist) {
    pf::Runtime::current().log(std::string("Refloom: no defaults file ") + kApplicationDomain +
                               ".plist in the resources");
    return false;
  }
  if (auto status = ApplicationUserDefaults().registerDefaultsFromFile(*plist); !status) {
    pf::Runtime::current().log("Refloom: " + status.message);
    return false;
  }
  return true;
}

std::optional<std::filesystem::path> ApplicationSupportFolder(bool makeOwn) {
  const std::optional<std::string> support =
      pf::KnownFolder::path(pf::KnownFolder::Kind::ApplicationSupport, true);
  if (!support) return std::nullopt;
  const std::filesystem::path folder = std::filesystem::path(*support) / "Refloom";
  // Without makeOwn the path is returned unchecked, so the folder may not exist yet.
  if (!makeOwn) return folder;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  // The check on the result decides, not the error code: an existing folder is accepted, a plain
  // file of that name is not.
  if (!std::filesystem::is_directory(folder, ec)) return std::nullopt;
  return folder;
}

}  // namespace Refloom
