#pragma once

#include <cstdint>

#include "Ovalith/IBase.h"

namespace HVServices {

// An ordered list of wide strings. The list owns copies.
class IWideStringList : public Ovalith::IBase {
 public:
  virtual void push_back(const wchar_t* text) noexcept = 0;
  virtual std::uint32_t size() noexcept = 0;
  virtual const wchar_t* item(std::int32_t index) noexcept = 0;
};

}  // namespace HVServices
