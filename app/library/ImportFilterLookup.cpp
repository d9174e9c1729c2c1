#include "app/library/ImportFilterLookup.h"

#include "HVServices/IWideString.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IConnectionService.h"
#include "Refloom/IFilterService.h"
#include "app/core/Services/EngineServices.h"
#include "foundation/Common/Preferences.h"

namespace Controller {

std::optional<std::wstring> FindImportFilter(const std::wstring& name) {
  Refloom::IFilterService* filters = GetFilterService();
  if (!filters || name.empty()) return std::nullopt;
  Common::Preferences::strFiltersFolder.Synch();
  const std::wstring folder = static_cast<const wchar_t*>(Common::Preferences::strFiltersFolder);
  // A folder the service refuses leaves the filters that come with the application.
  if (!folder.empty()) (void)filters->SetFolder(folder.c_str());
  Ovalith::CBasePtr<HVServices::IWideString> path;
  if (filters->FindByName(name.c_str(), path.Out()) != 0 || !path) return std::nullopt;
  return std::wstring(path->c_str());
}

std::optional<std::wstring> FindConnectionFile(const std::wstring& name) {
  Refloom::IConnectionService* connections = GetConnectionService();
  if (!connections || name.empty()) return std::nullopt;
  Common::Preferences::strConnectionsFolder.Synch();
  const std::wstring folder =
      static_cast<const wchar_t*>(Common::Preferences::strConnectionsFolder);
  if (!folder.empty()) (void)connections->SetFolder(folder.c_str());
  Ovalith::CBasePtr<HVServices::IWideString> path;
  if (connections->FindByName(name.c_str(), path.Out()) != 0 || !path) return std::nullopt;
  return std::wstring(path->c_str());
}

}  // namespace Controller
