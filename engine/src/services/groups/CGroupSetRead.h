/*
 * Holds the name and group numbers of one opened set behind the extension's read interface. Both
 * are set at construction, so reading them needs no library.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Ovalith/CBaseObject.h"
#include "Refloom/IGroupSetStorage.h"

namespace ozcore {

// One stored set as the groups extension's reader opened it.
class CGroupSetRead : public Ovalith::CBaseObject<Refloom::IGroupSetRead> {
 public:
  static CGroupSetRead* Create(std::string name, std::vector<std::int64_t> groups);

  HVServices::HVResult GetName(HVServices::IString** name) noexcept override;
  HVServices::HVResult GetGroupIds(HVServices::IStringList** ids) noexcept override;

 private:
  CGroupSetRead(std::string name, std::vector<std::int64_t> groups)
      : m_name(std::move(name)), m_groups(std::move(groups)) {}

  std::string m_name;
  // Kept as numbers in the order given to Create; GetGroupIds turns them into text.
  std::vector<std::int64_t> m_groups;
};

}  // namespace ozcore
