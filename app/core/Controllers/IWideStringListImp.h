#pragma once

#include <string>
#include <vector>

#include "HVServices/IWideStringList.h"
#include "Ovalith/CBaseObject.h"

namespace HVServices {

// A growable list of wide strings for the engine; count 0 at creation.
class IWideStringListImp : public Ovalith::CBaseObject<IWideStringList> {
 public:
  static IWideStringListImp* CreateInstance() noexcept;

  void push_back(const wchar_t* text) noexcept override;
  std::uint32_t size() noexcept override;
  const wchar_t* item(std::int32_t index) noexcept override;

 private:
  IWideStringListImp() = default;

  std::vector<std::wstring> m_items;
};

}  // namespace HVServices
