#pragma once

#include <string>
#include <vector>

#include "HVServices/IWideStringList.h"
#include "Ovalith/CBaseObject.h"

namespace ozcore {

// A list of wide strings the engine hands out (the texts of a PDF).
class CWideTextList : public Ovalith::CBaseObject<HVServices::IWideStringList> {
 public:
  // A new list with a count of 0.
  static CWideTextList* Create(std::vector<std::wstring> items = {});

  void push_back(const wchar_t* text) noexcept override;
  std::uint32_t size() noexcept override;
  const wchar_t* item(std::int32_t index) noexcept override;

 private:
  explicit CWideTextList(std::vector<std::wstring> items) : m_items(std::move(items)) {}

  std::vector<std::wstring> m_items;
};

}  // namespace ozcore
