#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "Refloom/IFilterService.h"
#include "engine/src/services/core/CEngineObject.h"
#include "engine/src/services/import/ContentFileShelf.h"

namespace ozcore {

// Extension 106: import filter files in the user's filters folder and among the
// filters that come with the application ("Filters" in the resource folder).
class CFilterService : public CEngineObject<Refloom::IFilterService> {
 public:
  CFilterService();
  // For tests: the folder of the filters that come with the application.
  explicit CFilterService(std::filesystem::path builtInFolder);

  HVServices::HVResult CreateNew(const wchar_t* name, Refloom::IFilter** filter) noexcept override;
  HVServices::HVResult OpenFile(const wchar_t* path, Refloom::IFilter** filter,
                                std::int32_t flag) noexcept override;
  HVServices::HVResult SetFolder(const wchar_t* folder) noexcept override;
  HVServices::HVResult GetFolderList(Refloom::IFilterList** list) noexcept override;
  HVServices::HVResult SaveFile(Refloom::IFilter* filter, const wchar_t* path,
                                bool saveAs) noexcept override;
  HVServices::HVResult FindByName(const wchar_t* name,
                                  HVServices::IWideString** path) noexcept override;

  // For the importer: the path a name, file name or path stands for; nothing when no
  // such filter exists. A plain name never leaves the folders it is looked for in.
  std::optional<std::filesystem::path> Find(const std::wstring& name) const {
    return m_shelf.Find(name);
  }
  const std::filesystem::path& BuiltInFolder() const { return m_shelf.BuiltInFolder(); }

 private:
  ContentFileShelf m_shelf;
};

}  // namespace ozcore
