#pragma once

#include <string>
#include <utility>
#include <vector>

#include "HVServices/IUIDatabase.h"
#include "Ovalith/CBaseObject.h"
#include "Ovalith/CBasePtr.h"
#include "engine/src/storage/FieldIds.h"
#include "engine/src/storage/Status.h"

namespace Refloom {
class ILibraryWindowCallback;
}

namespace ozcore {

class CDatabase;

// The window-facing companion of a library (IDatabase slot 19): its notices and
// automatic groups go to the library's window through the application's
// UI-services callback; with no window open there is nothing to refresh, and an
// automatic group is written into the library (a group of type 2).
class CUIDatabase : public Ovalith::CBaseObject<HVServices::IUIDatabase> {
 public:
  // A new object with a count of 0.
  static CUIDatabase* Create(CDatabase& database);

  HVServices::HVResult CreateAutoGroup(const char* name, HVServices::IRecordList* records,
                                       std::int64_t icon, std::int64_t iconLarge) noexcept override;
  HVServices::HVResult CreateAutoGroupWithIconRule(const char* name,
                                                   HVServices::IRecordList* records,
                                                   const char* fileType) noexcept override;
  HVServices::HVResult DeleteAutoGroup(const char* name) noexcept override;
  HVServices::HVResult Notify(std::int32_t kind,
                              HVServices::IRecordList* records) noexcept override;

  // Whether a window shows the library: it takes the library's automatic groups.
  bool Shown() const;
  // Writes the automatic group of those records into the library as CreateAutoGroup does
  // with no window, inside the caller's transaction when there is one.
  OZ::Store::Status WriteAutoGroup(const char* name, const std::vector<OZ::Store::RecNo>& recnos,
                                   std::int64_t icon, std::int64_t iconLarge);

 private:
  explicit CUIDatabase(CDatabase& database);

  // Writes the automatic group into the library, replacing one of that name, with the
  // properties given.
  HVServices::HVResult WriteAutoGroup(
      const char* name, HVServices::IRecordList* records,
      const std::vector<std::pair<std::string, std::string>>& properties);
  OZ::Store::Status WriteAutoGroup(
      const char* name, const std::vector<OZ::Store::RecNo>& recnos,
      const std::vector<std::pair<std::string, std::string>>& properties);
  // The library window's callback with one reference, or none.
  Ovalith::CBasePtr<Refloom::ILibraryWindowCallback> Window() const;

  Ovalith::CBasePtr<CDatabase> m_database;
};

}  // namespace ozcore
