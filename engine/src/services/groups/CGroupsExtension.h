#pragma once

#include <memory>
#include <string>
#include <vector>

#include "HVServices/IRuleCallback.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IGroupsExtension.h"
#include "engine/src/services/core/CEngineObject.h"

namespace ozcore {

class CLibrarySession;

// Extension 117: the rule callbacks of each open library by key. An entry goes
// when its library closes (dropped at the next call or idle turn), so the
// application's rule objects never outlive the library they serve.
class CGroupsExtension : public CEngineObject<Refloom::IGroupsExtension> {
 public:
  ~CGroupsExtension() override;

  HVServices::HVResult RegisterRuleCallback(HVServices::IDatabase* database, const char* key,
                                            HVServices::IRuleCallback* callback) noexcept override;
  HVServices::HVResult GetRuleCallback(HVServices::IDatabase* database, const char* key,
                                       HVServices::IRuleCallback** callback) noexcept override;

  HVServices::HVResult GetSetReader(HVServices::IGroups* groups,
                                    Refloom::IGroupSetReader** reader) noexcept override;
  HVServices::HVResult GetSetWriter(HVServices::IGroups* groups,
                                    Refloom::IGroupSetWriter** writer) noexcept override;
  HVServices::HVResult NoteSetMembership(HVServices::IGroups* groups,
                                         const char* groupId) noexcept override;
  HVServices::HVResult GetHeldRecords(HVServices::IGroups* groups, std::int32_t type,
                                      HVServices::IRecordList* within,
                                      HVServices::IRecordList** held) noexcept override;

  // Releases the callbacks of libraries that have closed.
  void DropClosed();

 private:
  struct Entry {
    std::weak_ptr<CLibrarySession> session;
    std::string key;
    Ovalith::CBasePtr<HVServices::IRuleCallback> callback;
  };

  std::vector<Entry> m_entries;
};

}  // namespace ozcore
