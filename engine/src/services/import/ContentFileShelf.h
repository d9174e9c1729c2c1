#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "HVServices/Types.h"
#include "engine/src/import/FilterDocument.h"

namespace HVServices {
class IWideString;
}
namespace Refloom {
class IFilter;
class IFilterList;
}  // namespace Refloom

namespace ozcore {

// The files of one kind (import filters or connection files) in the user's folder
// and among those that come with the application: what extensions 106 and 107 share.
class ContentFileShelf {
 public:
  explicit ContentFileShelf(OZ::Import::FilterDocument::Kind kind);
  ContentFileShelf(OZ::Import::FilterDocument::Kind kind, std::filesystem::path builtInFolder);

  HVServices::HVResult CreateNew(const wchar_t* name, Refloom::IFilter** filter) noexcept;
  HVServices::HVResult OpenFile(const wchar_t* path, Refloom::IFilter** filter,
                                std::int32_t flag) noexcept;
  HVServices::HVResult SetFolder(const wchar_t* folder) noexcept;
  HVServices::HVResult GetFolderList(Refloom::IFilterList** list) noexcept;
  HVServices::HVResult SaveFile(Refloom::IFilter* filter, const wchar_t* path,
                                bool saveAs) noexcept;
  HVServices::HVResult FindByName(const wchar_t* name, HVServices::IWideString** path) noexcept;

  // The path a name, file name or path stands for; nothing when no such file exists.
  // A plain name never leaves the folders it is looked for in.
  std::optional<std::filesystem::path> Find(const std::wstring& name) const;
  const std::filesystem::path& BuiltInFolder() const { return m_builtIn; }
  const std::filesystem::path& Folder() const { return m_folder; }
  // ".ozf" or ".ozz".
  const char* Extension() const;

 private:
  const char* KindName() const;

  OZ::Import::FilterDocument::Kind m_kind;
  std::filesystem::path m_folder;
  std::filesystem::path m_builtIn;
};

}  // namespace ozcore
