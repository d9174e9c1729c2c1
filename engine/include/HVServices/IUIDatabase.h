#pragma once

#include <cstdint>

#include "HVServices/ResultCodes.h"
#include "HVServices/Types.h"
#include "Ovalith/IBase.h"

namespace HVServices {

class IRecordList;

// The window-facing companion of a library: its automatic groups and the
// notices that make its windows refresh. With a library window open, the
// engine forwards these to the window's callback; without one, automatic
// groups are written to the library directly.
class IUIDatabase : public Ovalith::IBase {
 public:
  // Kinds of GetRecords of the library-window callback.
  enum RecordType : std::int32_t {
    kShownRecords = 0,     // the records shown in the active reference list
    kSelectedRecords = 1,  // the selected records
    kAllRecords = 2,       // every record of the user library
  };
  // Kinds of Notify.
  enum NotifyKind : std::int32_t {
    kNotifyDeleted = 1,  // with the deleted records
    kNotifyChanged = 2,  // with the changed records
    kNotifyRefresh = 3,  // no list: refresh the groups pane
  };

  // Name UTF-8; icon ids are controller resource ids of group images.
  [[nodiscard]] virtual HVResult CreateAutoGroup(const char* name, IRecordList* records,
                                                 std::int64_t icon,
                                                 std::int64_t iconLarge) noexcept = 0;
  // An automatic group whose icon follows a file type (the file-name extension).
  [[nodiscard]] virtual HVResult CreateAutoGroupWithIconRule(const char* name, IRecordList* records,
                                                             const char* fileType) noexcept = 0;
  [[nodiscard]] virtual HVResult DeleteAutoGroup(const char* name) noexcept = 0;
  [[nodiscard]] virtual HVResult Reserved7() noexcept { return kErrNotImplemented; }
  [[nodiscard]] virtual HVResult Notify(std::int32_t kind, IRecordList* records) noexcept = 0;
};

}  // namespace HVServices
