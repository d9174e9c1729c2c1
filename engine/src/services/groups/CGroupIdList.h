#pragma once

#include <string>
#include <vector>

#include "HVServices/IStringList.h"
#include "Ovalith/CBaseObject.h"

namespace ozcore {

// The list of strings that the group store hands out: group ids, set ids.
class CGroupIdList : public Ovalith::CBaseObject<HVServices::IStringList> {
 public:
  // A new list with a count of 0.
  static CGroupIdList* Create(std::vector<std::string> items = {});

  void push_back(const char* text) noexcept override;
  std::uint32_t size() noexcept override;
  const char* item(std::int32_t index) noexcept override;

  const std::vector<std::string>& Items() const { return m_items; }

 private:
  explicit CGroupIdList(std::vector<std::string> items) : m_items(std::move(items)) {}

  std::vector<std::string> m_items;
};

}  // namespace ozcore
