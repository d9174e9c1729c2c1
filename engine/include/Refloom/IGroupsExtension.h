#pragma once

#include <cstdint>

#include "HVServices/ResultCodes.h"
#include "HVServices/Types.h"
#include "Ovalith/IBase.h"

namespace HVServices {
class IDatabase;
class IGroups;
class IRecordList;
class IRuleCallback;
}  // namespace HVServices

namespace Refloom {

class IGroupSetReader;
class IGroupSetWriter;

// Extension 117: what the groups of a library keep beside the group store.
// Rule callbacks are kept by key for each open library (its library view and
// trash view share them) until the library closes; registering again under a
// key replaces the earlier callback. The engine never calls a rule itself:
// the application's rule tasks look the callback up and call it.
class IGroupsExtension : public Ovalith::IBase {
 public:
  // The stored set list and stored sets of the group store's library.
  [[nodiscard]] virtual HVServices::HVResult GetSetReader(HVServices::IGroups* groups,
                                                          IGroupSetReader** reader) noexcept = 0;
  // kErrDatabaseReadOnly for a library open for reading only.
  [[nodiscard]] virtual HVServices::HVResult GetSetWriter(HVServices::IGroups* groups,
                                                          IGroupSetWriter** writer) noexcept = 0;
  // Keeps a reference to the callback; a null callback removes the key.
  // kErrNullParameter without a library or a key.
  [[nodiscard]] virtual HVServices::HVResult RegisterRuleCallback(
      HVServices::IDatabase* database, const char* key,
      HVServices::IRuleCallback* callback) noexcept = 0;
  // The callback with one reference for the caller; kErrNoProperty when none is kept.
  [[nodiscard]] virtual HVServices::HVResult GetRuleCallback(
      HVServices::IDatabase* database, const char* key,
      HVServices::IRuleCallback** callback) noexcept = 0;
  // A group joined or left a stored set: the group counts as changed for
  // sync. kErrNoProperty for a group the store does not have.
  [[nodiscard]] virtual HVServices::HVResult NoteSetMembership(HVServices::IGroups* groups,
                                                               const char* groupId) noexcept = 0;
  // The records of `within` that at least one group of the type holds (in the group
  // store's view: a trashed record is held only in the trash's), in the order given;
  // records of other libraries are passed over.
  [[nodiscard]] virtual HVServices::HVResult GetHeldRecords(
      HVServices::IGroups* groups, std::int32_t type, HVServices::IRecordList* within,
      HVServices::IRecordList** held) noexcept = 0;
};

}  // namespace Refloom
