#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "HVServices/IGroupSet.h"
#include "Ovalith/CBaseObject.h"

namespace ozcore {

// One stored group set as it was when opened: a name and its groups' ids.
class CGroupSet : public Ovalith::CBaseObject<HVServices::IGroupSet> {
 public:
  static CGroupSet* Create(std::string name, std::vector<std::int64_t> groups);

  HVServices::HVResult GetName(HVServices::IString** name) noexcept override;
  HVServices::HVResult GetGroupIds(HVServices::IStringList** ids) noexcept override;

 private:
  CGroupSet(std::string name, std::vector<std::int64_t> groups)
      : m_name(std::move(name)), m_groups(std::move(groups)) {}

  std::string m_name;
  std::vector<std::int64_t> m_groups;
};

}  // namespace ozcore
