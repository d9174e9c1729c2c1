#pragma once

#include "Ovalith/IBase.h"

namespace HVServices {

class IDatabase;
class IGroup;

// A group rule the application keeps up to date (kept by key by the groups
// extension). The engine keeps the registry only; the application's rule
// tasks call TriggerRule.
class IRuleCallback : public Ovalith::IBase {
 public:
  virtual bool TriggerRule(IDatabase* database, IGroup* group) noexcept = 0;
};

}  // namespace HVServices
