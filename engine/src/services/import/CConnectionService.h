#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Refloom/IConnectionService.h"
#include "engine/src/services/core/CEngineObject.h"
#include "engine/src/services/import/ContentFileShelf.h"

namespace ozcore {

// Extension 107: connection files in the user's connections folder and among those
// that come with the application ("Connections" in the resource folder), and the
// favourite connections, kept in a file of the user's so that every process sees them.
class CConnectionService : public CEngineObject<Refloom::IConnectionService> {
 public:
  CConnectionService();
  // For tests: the built-in folder and the favourites file.
  CConnectionService(std::filesystem::path builtInFolder, std::filesystem::path favoritesFile);

  HVServices::HVResult CreateNew(const wchar_t* name,
                                 Refloom::IFilter** connection) noexcept override;
  HVServices::HVResult OpenFile(const wchar_t* path, Refloom::IFilter** connection,
                                std::int32_t flag) noexcept override;
  HVServices::HVResult SetFolder(const wchar_t* folder) noexcept override;
  HVServices::HVResult GetFolderList(Refloom::IFilterList** list) noexcept override;
  HVServices::HVResult SaveFile(Refloom::IFilter* connection, const wchar_t* path,
                                bool saveAs) noexcept override;
  HVServices::HVResult FindByName(const wchar_t* name,
                                  HVServices::IWideString** path) noexcept override;
  HVServices::HVResult GetFavorites(HVServices::IWideStringList** names) noexcept override;
  HVServices::HVResult AddFavorite(const wchar_t* name) noexcept override;
  HVServices::HVResult RemoveFavorite(const wchar_t* name) noexcept override;
  HVServices::HVResult ClearFavorites() noexcept override;
  HVServices::HVResult IsFavorite(const wchar_t* name, bool* favorite) noexcept override;
  HVServices::HVResult GetEncodingList(bool forImport,
                                       HVServices::IWideStringList** names) noexcept override;
  HVServices::HVResult GetRecordSyntaxList(HVServices::IWideStringList** names) noexcept override;

  std::optional<std::filesystem::path> Find(const std::wstring& name) const {
    return m_shelf.Find(name);
  }
  // The names the lists give, for the remote database.
  static const std::vector<std::wstring>& RecordSyntaxes();
  static const std::vector<std::wstring>& Encodings();

 private:
  // The user's file unless a test named another; read afresh each time.
  std::filesystem::path FavoritesFile(bool create) const;
  std::vector<std::wstring> ReadFavorites() const;
  HVServices::HVResult WriteFavorites(const std::vector<std::wstring>& names) const;

  ContentFileShelf m_shelf;
  std::filesystem::path m_favorites;
};

}  // namespace ozcore
