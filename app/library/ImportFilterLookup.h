#pragma once

#include <optional>
#include <string>

namespace Controller {

// The file of an import filter known by its name, its file name or its path: looked for in
// the filters folder of the preference, then among the filters that come with the
// application. Nothing without the engine's filter service or when no filter has that name.
std::optional<std::wstring> FindImportFilter(const std::wstring& name);
// The same for a connection file, in the connections folder of the preference.
std::optional<std::wstring> FindConnectionFile(const std::wstring& name);

}  // namespace Controller
