#pragma once

#include <cstdint>

#include "HVServices/Types.h"
#include "Ovalith/IBase.h"

namespace HVServices {
class IWideString;
}

namespace Refloom {

class IFilter;
class IFilterList;

// Extension 106: import filter files (".ozf"). Out-parameters carry one reference.
class IFilterService : public Ovalith::IBase {
 public:
  // A new untitled filter ("Untitled Filter" when the name is empty or null).
  [[nodiscard]] virtual HVServices::HVResult CreateNew(const wchar_t* name,
                                                       IFilter** filter) noexcept = 0;
  // Flag 1 opens the file for editing; 0 reads it for an import.
  [[nodiscard]] virtual HVServices::HVResult OpenFile(const wchar_t* path, IFilter** filter,
                                                      std::int32_t flag) noexcept = 0;
  // Non-zero: the folder cannot serve as the filters folder.
  [[nodiscard]] virtual HVServices::HVResult SetFolder(const wchar_t* folder) noexcept = 0;
  // The filters of the folder set, by name.
  [[nodiscard]] virtual HVServices::HVResult GetFolderList(IFilterList** list) noexcept = 0;
  // Writes the object to the path; saveAs is false for a save in place.
  [[nodiscard]] virtual HVServices::HVResult SaveFile(IFilter* filter, const wchar_t* path,
                                                      bool saveAs) noexcept = 0;
  // A name, a file name with extension, or a path → the full path of that filter, looked
  // for in the folder set and then among the filters that come with the application.
  [[nodiscard]] virtual HVServices::HVResult FindByName(
      const wchar_t* name, HVServices::IWideString** path) noexcept = 0;
};

}  // namespace Refloom
