#pragma once

#include <cstdint>

#include "HVServices/Types.h"
#include "Ovalith/IBase.h"

namespace HVServices {
class IWideString;
class IWideStringList;
}  // namespace HVServices

namespace Refloom {

class IFilter;
class IFilterList;

// Extension 107: connection files (".ozz"), the favourite connections, and the
// encodings and record syntaxes a connection can name. Out-parameters carry one
// reference.
class IConnectionService : public Ovalith::IBase {
 public:
  // A new untitled connection ("Untitled Connection" when the name is empty or null).
  [[nodiscard]] virtual HVServices::HVResult CreateNew(const wchar_t* name,
                                                       IFilter** connection) noexcept = 0;
  // Flag 1 opens the file for editing; 0 reads it for a search.
  [[nodiscard]] virtual HVServices::HVResult OpenFile(const wchar_t* path, IFilter** connection,
                                                      std::int32_t flag) noexcept = 0;
  // Non-zero: the folder cannot serve as the connections folder.
  [[nodiscard]] virtual HVServices::HVResult SetFolder(const wchar_t* folder) noexcept = 0;
  [[nodiscard]] virtual HVServices::HVResult GetFolderList(IFilterList** list) noexcept = 0;
  // Writes the object to the path; saveAs is false for a save in place.
  [[nodiscard]] virtual HVServices::HVResult SaveFile(IFilter* connection, const wchar_t* path,
                                                      bool saveAs) noexcept = 0;
  // A name, a file name with extension, or a path → the full path of that connection.
  [[nodiscard]] virtual HVServices::HVResult FindByName(
      const wchar_t* name, HVServices::IWideString** path) noexcept = 0;
  // The favourite connections' file names, with extension, in the order they were added.
  [[nodiscard]] virtual HVServices::HVResult GetFavorites(
      HVServices::IWideStringList** names) noexcept = 0;
  // A name without extension gets ".ozz".
  [[nodiscard]] virtual HVServices::HVResult AddFavorite(const wchar_t* name) noexcept = 0;
  [[nodiscard]] virtual HVServices::HVResult RemoveFavorite(const wchar_t* name) noexcept = 0;
  [[nodiscard]] virtual HVServices::HVResult ClearFavorites() noexcept = 0;
  [[nodiscard]] virtual HVServices::HVResult IsFavorite(const wchar_t* name,
                                                        bool* favorite) noexcept = 0;
  // The text translations a connection (or, with forImport, an import) can name; the
  // first is what an empty setting means.
  [[nodiscard]] virtual HVServices::HVResult GetEncodingList(
      bool forImport, HVServices::IWideStringList** names) noexcept = 0;
  [[nodiscard]] virtual HVServices::HVResult GetRecordSyntaxList(
      HVServices::IWideStringList** names) noexcept = 0;
};

}  // namespace Refloom
