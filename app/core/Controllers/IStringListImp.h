#pragma once

#include <string>
#include <vector>

#include "HVServices/IStringList.h"
#include "Ovalith/CBaseObject.h"

namespace HVServices {

// A growable list of 8-bit strings for the engine; count 0 at creation.
class IStringListImp : public Ovalith::CBaseObject<IStringList> {
 public:
  // Null when memory runs out.
  static IStringListImp* CreateInstance() noexcept;

  void push_back(const char* text) noexcept override;
  std::uint32_t size() noexcept override;
  // Null for an index outside the list.
  const char* item(std::int32_t index) noexcept override;

 private:
  IStringListImp() = default;

  std::vector<std::string> m_items;
};

}  // namespace HVServices
